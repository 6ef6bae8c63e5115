// The data and output files of a run, by mode, and their closing.
#include "run_files.hpp"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "failures.hpp"

namespace engine {

namespace {

// Error lines come at high rates; a large buffer keeps writes few.
constexpr size_t kOutputBuffer = size_t{1} << 20;

// Returns null only when the file cannot be opened. If the large buffer cannot be had, the stream
// keeps the buffering stdio gives it.
FILE* open_output(Run& run, const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "w");
    if (!f) return nullptr;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kOutputBuffer]);
    // setvbuf must come before any output on the stream. Moving the pointer into the list leaves
    // the array where it is, so the stream's buffer stays valid.
    if (buffer && std::setvbuf(f, buffer.get(), _IOFBF, kOutputBuffer) == 0)
        run.files.stream_buffers.emplace_back(f, std::move(buffer));
    return f;
}

void open_plain_files(Run& run) {
    RunFiles& files = run.files;
    const RunSettings& set = run.settings();
    std::fprintf(run.con.out, "Processing data file %s.\n", set.data_file.c_str());
    files.data = open_for_reading(set.data_file, "rb");
    if (!files.data) cannot_open(run, set.data_file, IERR_FINPUT);
    files.error_out = open_output(run, set.error_file);
    if (!files.error_out) cannot_open(run, set.error_file, IERR_FOUTPUT);
    files.info_file = std::string(run.shared.def.record_code) + ".INF";
}

// Opens the files in a fixed order, and the first failure ends the run. Those already open stay in
// run.files for close_run_files to close.
void open_batch_files(Run& run) {
    RunFiles& files = run.files;
    const RunSettings& set = run.settings();
    char batch[32];
    // Pads the number to eight digits: batch 42 gives 00000042.SUMMARY, 00000042.ERRORS and so on.
    std::snprintf(batch, sizeof batch, "%08lu", static_cast<unsigned long>(set.batch_number));
    // Named first, so an internal error below is recorded in it.
    files.info_file = std::string(batch) + ".INF";
    files.summary_name = std::string(batch) + ".SUMMARY";
    files.errors_name = std::string(batch) + ".ERRORS";
    files.warnings_name = std::string(batch) + ".WARNINGS";

    files.data = open_for_reading(set.data_file, "rb");
    if (!files.data) internal_error(run, IERR_FINPUT);
    // Borrowed, not opened here, so the closing functions test is_console before they call fclose.
    files.error_out = run.con.err;
    files.dump = open_output(run, set.output_file);
    if (!files.dump) internal_error(run, IERR_FINPUT);
    const char* long_texts = run.shared.def.long_text_file;
    files.long_texts = std::fopen(long_texts, "r");
    if (!files.long_texts) cannot_open(run, long_texts, IERR_FINPUT);
    files.summary = open_output(run, files.summary_name);
    if (!files.summary) cannot_open(run, files.summary_name, IERR_FINPUT);
    files.errors = open_output(run, files.errors_name);
    if (!files.errors) cannot_open(run, files.errors_name, IERR_FINPUT);
    files.warnings = open_output(run, files.warnings_name);
    if (!files.warnings) cannot_open(run, files.warnings_name, IERR_FINPUT);
}

// Taken before fclose so the buffer outlives the final flush.
std::unique_ptr<char[]> take_buffer(RunFiles& files, FILE* stream) {
    auto& buffers = files.stream_buffers;
    for (auto it = buffers.begin(); it != buffers.end(); ++it) {
        if (it->first == stream) {
            std::unique_ptr<char[]> buffer = std::move(it->second);
            buffers.erase(it);
            return buffer;
        }
    }
    return nullptr;
}

// Tests the standard streams as well as the run's own, because the run's console may point
// elsewhere.
bool is_console(const Run& run, FILE* f) {
    return f == run.con.err || f == run.con.out || f == stdout || f == stderr;
}

}  // namespace

FILE* open_for_reading(const std::string& name, const char* mode) {
    std::error_code ec;
    // The error_code overload does not throw on a failed lookup; it yields false, and fopen then
    // decides.
    if (std::filesystem::is_directory(name, ec)) return nullptr;
    return std::fopen(name.c_str(), mode);
}

void cannot_open(Run& run, const std::string& name, uint32_t error, InBatchMode batch) {
    // The silent choice goes through complain, which prints nothing in batch mode. The other
    // prints in both modes.
    if (batch == InBatchMode::silent)
        run.complain("Can't open: %s\n", name.c_str());
    else
        std::fprintf(run.con.err, "Can't open: %s\n", name.c_str());
    internal_error(run, error);
}

void open_run_files(Run& run) {
    if (run.settings().batch_mode)
        open_batch_files(run);
    else
        open_plain_files(run);
}

void delete_info_file(const Run& run) {
    const std::string& name = run.files.info_file;
    // The name is empty until the run's files are being opened, so an earlier failure has nothing
    // to remove.
    if (!name.empty()) std::remove(name.c_str());
}

void close_output(Run& run, FILE*& stream, const std::string& name) {
    if (!stream) return;
    FILE* f = stream;
    // Cleared before anything can fail, so a later close_run_files does not close the same stream
    // twice.
    stream = nullptr;
    // ferror catches a write that failed earlier, even when this last flush succeeds.
    bool failed = std::fflush(f) != 0 || std::ferror(f) != 0;
    // The console streams serve as outputs in batch mode but stay open.
    if (!is_console(run, f)) {
        // Held in this block so that it is freed after fclose, which may still use it.
        std::unique_ptr<char[]> buffer = take_buffer(run.files, f);
        if (std::fclose(f) != 0) failed = true;
    }
    if (failed) {
        std::fprintf(run.con.err, "Can't write: %s\n", name.c_str());
        internal_error(run, IERR_FOUTPUT);
    }
}

// Ignores write errors, so outputs whose success matters must go through close_output first. A
// second call finds null pointers and does nothing.
void close_run_files(Run& run) {
    RunFiles& files = run.files;
    for (FILE** stream :
         {&files.data, &files.error_out, &files.dump, &files.long_texts, &files.summary, &files.errors, &files.warnings}) {
        if (*stream && !is_console(run, *stream)) std::fclose(*stream);
        *stream = nullptr;
    }
    // Must follow the loop: until a stream is closed, it may still flush from its buffer.
    files.stream_buffers.clear();
}

}  // namespace engine
