// The run driver: start-up, the per-line loop, and the end of the run.
#include "driver/main_loop.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "check/dispatch.hpp"
#include "driver/failures.hpp"
#include "driver/finish_run.hpp"
#include "driver/run_files.hpp"
#include "driver/settings.hpp"
#include "files/info_file.hpp"
#include "files/platform_files.hpp"
#include "input/line_reader.hpp"
#include "input/line_source.hpp"
#include "input/record.hpp"
#include "lines/parallel_lines.hpp"
#include "output/report.hpp"
#include "reference/code_loaders.hpp"
#include "reference/code_tables.hpp"
#include "reference/rule_texts.hpp"

namespace engine {
namespace {

// The project's version, written to the information file.
constexpr char kProgramVersion[] = VALIDATOR_VERSION;

// Both start_up and load_reference_tables come through here, so a run's own tables and shared ones
// are built by the same loaders in the same order.
void load_tables(Run& run) {
    if (run.settings().explain) load_rule_texts(run);
    load_postcodes(run);
    load_subject_codes(run);
    load_valid_entries(run);
}

// Shared tables say on the console what loading them said.
void take_shared_tables(Run& run) {
    const ReferenceTables& tables = run.shared.tables;
    if (!(tables.loaded_with == table_switches(run.settings()))) raise_failure(FailureKind::tables_mismatch);
    std::fputs(tables.console_text.c_str(), run.con.out);
}

// The settings come first because the steps after them read the switches. Files are opened before
// the tables are loaded, so a missing data file or a clash of names ends the run before that work
// is done.
void start_up(Run& run, int argc, char** argv) {
    run.start_time = std::time(nullptr);
    read_settings(run, argc, argv);
    const RunSettings& set = run.settings();
    if (!set.batch_mode) write_banner(run.shared.def, run.con.err, run.program_name.c_str());
    if (set.debug_level >= 1) std::fprintf(run.con.out, "Sizeof FLD:%u\n\n", static_cast<unsigned>(sizeof(FLD)));
    open_run_files(run);
    if (run.shared.tables_shared())
        take_shared_tables(run);
    else
        load_tables(run);
    write_report_headers(run);
    const RecordDef& def = run.shared.def;
    RunFiles& files = run.files;
    if (!set.batch_mode) files.info.set("Main", "Version", kProgramVersion);
    files.info.set("Main", "RulesVersion", def.rules_version);
    files.info.set("Main", "DateWritten", def.date_written);
    files.info.save();
}

void main_loop(Run& run) {
    LineReader reader(run.files.data);
    LineSource source(reader);
    run.line_being_read = 1;
    const ThreadPlan plan = plan_threads(run);
    const LinesEnd end = plan.threads > 1 ? validate_in_parallel(run, source, plan) : validate_serially(run, source, 0);
    // Flushed before the check below, which can raise, so held error text is not left behind a
    // failure report.
    run.held_err.flush();
    // A read error counts only when the loop ran to the end of the input. The data file must still
    // be open here, as its size and time are compared through the stream.
    finish_reading_data(run, end == LinesEnd::input_end && source.failed());
    run.line_being_read = 0;
}

// Closing the outputs first lets a failed last write raise before the summary says the run is
// complete. The status is 1 for a run without errors and 0 for one with errors, the reverse of the
// shell's custom.
int end_of_run(Run& run, int argc, char** argv) {
    const RunSettings& set = run.settings();
    close_outputs(run);
    run.end_time = std::time(nullptr);
    finish_run(run, argv, argc);
    if (set.wait_for_key) std::getc(stdin);
    return run.totals.errors == 0 ? 1 : 0;
}

int run_whole(Run& run, int argc, char** argv) {
    // Stays -1 unless end_of_run returns or a RunEnd brings its own status.
    int status = -1;
    try {
        reporting_failures(run, [&] {
            start_up(run, argc, argv);
            main_loop(run);
            status = end_of_run(run, argc, argv);
        });
    } catch (const RunEnd& end) {
        status = end.status;
    }
    // Both 0 and 1 mean the run reached its end; any other status, such as -1, makes
    // close_run_files cut the batch files back to their claim offsets.
    close_run_files(run, status != 0 && status != 1);
    return status;
}

}  // namespace

int engine_run(const RecordDef& def, int argc, char** argv, const Console& console,
               ReferenceTables* shared_tables) {
    // A closed console descriptor would hand its number to an output file.
    platform::make_standard_descriptors_valid();
    int status = -1;
    try {
        Run run(def, console, shared_tables);
        status = run_whole(run, argc, argv);
    } catch (const std::bad_alloc&) {
        // Not even the run could be built: nothing is open yet.
        status = out_of_memory_before_run(console, argc, argv);
    }
    std::fflush(console.out);
    std::fflush(console.err);
    return status;
}

std::unique_ptr<ReferenceTables> load_reference_tables(const RecordDef& def, int argc, char** argv) {
    // Serves as both console streams, so the loaders' output and error text is kept in the order
    // written, for take_shared_tables to replay.
    FILE* console = std::tmpfile();
    if (!console) return nullptr;
    std::unique_ptr<ReferenceTables> tables;
    try {
        Run run(def, Console{console, console});
        reporting_failures(run, [&] {
            read_settings(run, argc, argv);
            load_tables(run);
        });
        tables = std::move(run.shared.own_tables);
        tables->loaded_with = table_switches(run.settings());
        std::fflush(console);
        std::rewind(console);
        char block[4096];
        // Text of 5000 bytes arrives as 4096, then 904; the next read gives 0 and ends the loop.
        for (size_t n; (n = std::fread(block, 1, sizeof block, console)) > 0;) tables->console_text.append(block, n);
    } catch (...) {
        // A reported failure arrives here as RunEnd; the caller gets complete tables or null.
        tables.reset();
    }
    std::fclose(console);
    return tables;
}

void engine_main(const RecordDef& def, int argc, char** argv) {
    std::exit(engine_run(def, argc, argv));
}

}  // namespace engine
