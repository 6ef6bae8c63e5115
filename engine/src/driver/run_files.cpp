// The data and output files of a run, by mode, and their closing.
#include "driver/run_files.hpp"

#include <cstdio>
#include <new>

#include "driver/output_guard.hpp"
#include "failure.hpp"
#include "files/file_rewrite.hpp"
#include "files/platform_files.hpp"
#include "files/text_file.hpp"
#include "output/report.hpp"

namespace engine {

namespace {

// Error lines come at high rates; a large buffer keeps writes few.
constexpr size_t kOutputBuffer = size_t{1} << 20;

FILE* open_output(Run& run, const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "w");
    if (!f) return nullptr;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kOutputBuffer]);
    if (buffer && std::setvbuf(f, buffer.get(), _IOFBF, kOutputBuffer) == 0)
        run.files.stream_buffers.emplace_back(f, std::move(buffer));
    return f;
}

// Held from here to the end, so a second run in the directory fails before
// it has touched any file of this one.
void lock_info_file(Run& run) {
    RunFiles& files = run.files;
    FailureKind refusal = FailureKind::info_file_in_use;
    switch (files.info.lock().acquire(files.info.path())) {
        case LockResult::held:
        case LockResult::unavailable:  // nothing can be written there either
            return;
        case LockResult::busy:
            break;
        case LockResult::not_regular:
            refusal = FailureKind::not_regular;
            break;
    }
    std::string name = files.info.path();
    files.info.name({});  // the failure is not recorded in another run's file
    raise_failure(refusal, std::move(name));
}

// Before anything is opened for writing; nothing is recorded in an
// information file that may be one of the inputs.
void refuse_before_writing(Run& run, const std::vector<std::string>& outputs) {
    try {
        refuse_outputs_over_inputs(outputs, run_inputs(run));
    } catch (const Failure&) {
        run.files.info.name({});
        throw;
    }
}

// Two batch runs with one dump would interleave their lines. A device or
// a pipe takes no lock; a name that cannot be opened fails when opened.
void lock_dump(Run& run) {
    const std::string& name = run.settings().output_file;
    if (run.files.dump_lock.acquire(name, true) == LockResult::busy) raise_failure(FailureKind::output_in_use, name);
}

void note_data_facts(RunFiles& files) {
    files.data_facts_known = platform::facts_of(files.data, files.data_facts) && files.data_facts.regular;
}

void open_plain_files(Run& run) {
    RunFiles& files = run.files;
    const RunSettings& set = run.settings();
    std::fprintf(run.con.out, "Processing data file %s.\n", set.data_file.c_str());
    files.data = open_for_reading(set.data_file, "rb");
    if (!files.data) raise_failure(FailureKind::cannot_open, set.data_file);
    note_data_facts(files);
    files.info.name(std::string(run.shared.def.record_code) + ".INF");
    refuse_before_writing(run, {files.info.path(), set.error_file});
    lock_info_file(run);
    discard_stale_info_file(run);
    files.error_out = open_output(run, set.error_file);
    if (!files.error_out) raise_failure(FailureKind::cannot_open_output, set.error_file);
}

void open_batch_files(Run& run) {
    RunFiles& files = run.files;
    const RunSettings& set = run.settings();
    char batch[32];
    std::snprintf(batch, sizeof batch, "%08lu", static_cast<unsigned long>(set.batch_number));
    // Named first, so an internal error below is recorded in it.
    files.info.name(std::string(batch) + ".INF");
    files.summary_name = std::string(batch) + ".SUMMARY";
    files.errors_name = std::string(batch) + ".ERRORS";
    files.warnings_name = std::string(batch) + ".WARNINGS";
    refuse_before_writing(run,
                          {files.info.path(), set.output_file, files.summary_name, files.errors_name, files.warnings_name});
    lock_info_file(run);

    files.data = open_for_reading(set.data_file, "rb");
    if (!files.data) raise_failure(FailureKind::batch_file_missing);
    note_data_facts(files);
    files.error_out = run.con.err;
    discard_stale_info_file(run);
    lock_dump(run);
    files.dump = open_output(run, set.output_file);
    if (!files.dump) raise_failure(FailureKind::batch_file_missing);
    const char* long_texts = run.shared.def.long_text_file;
    files.long_texts = std::fopen(long_texts, "r");
    if (!files.long_texts) raise_failure(FailureKind::cannot_open, long_texts);
    files.summary = open_output(run, files.summary_name);
    if (!files.summary) raise_failure(FailureKind::cannot_open, files.summary_name);
    files.errors = open_output(run, files.errors_name);
    if (!files.errors) raise_failure(FailureKind::cannot_open, files.errors_name);
    files.warnings = open_output(run, files.warnings_name);
    if (!files.warnings) raise_failure(FailureKind::cannot_open, files.warnings_name);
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

bool is_console(const Run& run, FILE* f) {
    return f == run.con.err || f == run.con.out || f == stdout || f == stderr;
}

}  // namespace

void open_run_files(Run& run) {
    if (run.settings().batch_mode)
        open_batch_files(run);
    else
        open_plain_files(run);
}

// A stale file that stayed would mix its keys with this run's. The locked
// file is replaced by the first write rather than removed, so the lock
// holds; that it can be replaced is known now, before the run goes on.
void discard_stale_info_file(Run& run) {
    RunInfoFile& info = run.files.info;
    const std::string& name = info.path();
    if (name.empty()) return;
    platform::FileFacts facts;
    if (!platform::facts_of(name, facts)) return;  // nothing there
    bool failed = false;
    if (info.lock().held()) {
        failed = info.prepare_replacement() != 0;
        if (!failed && facts.size != 0) info.replace_stale();
    } else {
        failed = !platform::remove_file(name);
    }
    if (failed) raise_failure(FailureKind::cannot_write, name);
}

bool data_file_changed(const Run& run) {
    const RunFiles& files = run.files;
    platform::FileFacts now;
    return files.data_facts_known && (!platform::facts_of(files.data, now) || now.size != files.data_facts.size ||
                                      now.modified_ns != files.data_facts.modified_ns);
}

void finish_reading_data(Run& run, bool read_failed) {
    const RunSettings& set = run.settings();
    if (read_failed) raise_failure(FailureKind::cannot_read, set.data_file);
    // A file written while it was read gives a count of part of it.
    if (data_file_changed(run)) raise_failure(FailureKind::data_changed, set.data_file);
}

void check_console(Run& run) {
    run.held_err.flush();
    const char* failed = nullptr;
    if (std::fflush(run.con.out) != 0 || std::ferror(run.con.out)) failed = "standard output";
    if (std::fflush(run.con.err) != 0 || std::ferror(run.con.err)) failed = "standard error";
    if (failed) raise_failure(FailureKind::cannot_write, failed);
}

void close_outputs(Run& run) {
    const RunSettings& set = run.settings();
    RunFiles& files = run.files;
    if (files.data) std::fclose(files.data);
    files.data = nullptr;
    if (!set.batch_mode) {
        close_output(run, files.error_out, set.error_file);
        return;
    }
    // The summary says how the run went, so it is written only once every
    // other output is known to be whole.
    close_output(run, files.dump, set.output_file);
    check_console(run);
    write_rule_summary(run);
    close_batch_outputs(run);
}

void close_batch_outputs(Run& run) {
    RunFiles& files = run.files;
    close_output(run, files.dump, run.settings().output_file);
    close_output(run, files.summary, files.summary_name);
    close_output(run, files.errors, files.errors_name);
    close_output(run, files.warnings, files.warnings_name);
    check_console(run);
}

void close_output(Run& run, FILE*& stream, const std::string& name) {
    if (!stream) return;
    FILE* f = stream;
    stream = nullptr;
    bool failed = std::fflush(f) != 0 || std::ferror(f) != 0;
    // The console streams serve as outputs in batch mode but stay open.
    if (!is_console(run, f)) {
        std::unique_ptr<char[]> buffer = take_buffer(run.files, f);
        if (std::fclose(f) != 0) failed = true;
    }
    if (failed) raise_failure(FailureKind::cannot_write, name);
}

void close_run_files(Run& run, bool failed) {
    RunFiles& files = run.files;
    for (FILE** stream : {&files.data, &files.error_out, &files.dump, &files.long_texts, &files.summary, &files.errors,
                          &files.warnings}) {
        if (*stream && !is_console(run, *stream)) std::fclose(*stream);
        *stream = nullptr;
    }
    files.stream_buffers.clear();
    if (failed) {
        // A failed run leaves no file saying all was well.
        const std::pair<const std::string*, long> claims[] = {{&files.summary_name, files.summary_claim},
                                                              {&files.errors_name, files.errors_claim},
                                                              {&files.warnings_name, files.warnings_claim}};
        for (const auto& [name, offset] : claims)
            if (offset >= 0) platform::cut_file(*name, static_cast<uint64_t>(offset));
    }
    run.held_err.flush();
    files.info.save_if_possible();
    files.info.release();
    files.dump_lock.release(false);
}

}  // namespace engine
