// The data and output files of a run, by mode, and their closing.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "run_state.hpp"

namespace engine {

namespace {

// Error lines come at high rates; a large buffer keeps writes few.
constexpr size_t kOutputBuffer = size_t{1} << 20;

// A directory opens fine with stdio on some systems but cannot be read.
FILE* open_input(const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) return nullptr;
    return std::fopen(name.c_str(), "rb");
}

FILE* open_output(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "w");
    if (!f) return nullptr;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kOutputBuffer]);
    if (buffer && std::setvbuf(f, buffer.get(), _IOFBF, kOutputBuffer) == 0)
        state().stream_buffers.emplace_back(f, std::move(buffer));
    return f;
}

[[noreturn]] void cannot_open(const std::string& name, uint32_t error) {
    std::fprintf(state().con_err, "Can't open: %s\n", name.c_str());
    internal_error(error);
}

void open_plain_files() {
    RunState& s = state();
    std::fprintf(s.con_out, "Processing data file %s.\n", s.settings.data_file.c_str());
    s.data = open_input(s.settings.data_file);
    if (!s.data) cannot_open(s.settings.data_file, IERR_FINPUT);
    s.error_out = open_output(s.error_file);
    if (!s.error_out) cannot_open(s.error_file, IERR_FOUTPUT);
    s.info_file = std::string(s.def->record_code) + ".INF";
}

void open_batch_files() {
    RunState& s = state();
    char batch[32];
    std::snprintf(batch, sizeof batch, "%08lu", static_cast<unsigned long>(s.settings.batch_number));
    // Named first, so an internal error below is recorded in it.
    s.info_file = std::string(batch) + ".INF";
    s.summary_name = std::string(batch) + ".SUMMARY";
    s.errors_name = std::string(batch) + ".ERRORS";
    s.warnings_name = std::string(batch) + ".WARNINGS";

    s.data = open_input(s.settings.data_file);
    if (!s.data) internal_error(IERR_FINPUT);
    s.error_out = s.con_err;
    s.dump = open_output(s.settings.output_file);
    if (!s.dump) internal_error(IERR_FINPUT);
    s.long_texts = std::fopen(s.def->long_text_file, "r");
    if (!s.long_texts) cannot_open(s.def->long_text_file, IERR_FINPUT);
    s.summary = open_output(s.summary_name);
    if (!s.summary) cannot_open(s.summary_name, IERR_FINPUT);
    s.errors = open_output(s.errors_name);
    if (!s.errors) cannot_open(s.errors_name, IERR_FINPUT);
    s.warnings = open_output(s.warnings_name);
    if (!s.warnings) cannot_open(s.warnings_name, IERR_FINPUT);
}

// Taken before fclose so the buffer outlives the final flush.
std::unique_ptr<char[]> take_buffer(FILE* stream) {
    auto& buffers = state().stream_buffers;
    for (auto it = buffers.begin(); it != buffers.end(); ++it) {
        if (it->first == stream) {
            std::unique_ptr<char[]> buffer = std::move(it->second);
            buffers.erase(it);
            return buffer;
        }
    }
    return nullptr;
}

}  // namespace

void open_run_files() {
    if (state().settings.batch_mode)
        open_batch_files();
    else
        open_plain_files();
}

void delete_info_file() {
    const std::string& name = state().info_file;
    if (!name.empty()) std::remove(name.c_str());
}

void close_output(FILE*& stream, const std::string& name) {
    if (!stream) return;
    RunState& s = state();
    FILE* f = stream;
    stream = nullptr;
    bool failed = std::fflush(f) != 0 || std::ferror(f) != 0;
    // The console streams serve as outputs in batch mode but stay open.
    if (f != s.con_err && f != s.con_out && f != stdout && f != stderr) {
        std::unique_ptr<char[]> buffer = take_buffer(f);
        if (std::fclose(f) != 0) failed = true;
    }
    if (failed) {
        std::fprintf(s.con_err, "Can't write: %s\n", name.c_str());
        internal_error(IERR_FOUTPUT);
    }
}

}  // namespace engine
