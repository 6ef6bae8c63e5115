// The run driver: start-up, the per-line loop, and the end of the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "code_tables.hpp"
#include "dispatch.hpp"
#include "failures.hpp"
#include "finish_run.hpp"
#include "info_file.hpp"
#include "line_loops.hpp"
#include "line_reader.hpp"
#include "line_source.hpp"
#include "record.hpp"
#include "report.hpp"
#include "rule_texts.hpp"
#include "run_files.hpp"
#include "settings.hpp"

namespace engine {
namespace {

// The debug line has always shown the size of the original field row.
constexpr unsigned kReportedFieldRowSize = 80;

void write_banner(const Run& run) {
    FILE* err = run.con.err;
    std::fputs("TELO Record Validation Program\n", err);
    std::fprintf(err, "%s.\n", run.program_name.c_str());
    std::fprintf(err, "Validation Rules Version %s\n", run.shared.def.rules_version);
    std::fprintf(err, "Date written: %s\n", run.shared.def.date_written);
}

// The settings are read first because the steps below depend on them, and the files are opened
// before the headers and info entries that go into them.
void start_up(Run& run, int argc, char** argv) {
    run.start_time = std::time(nullptr);
    if (argc > 0 && argv[0]) run.program_name = argv[0];
    read_settings(run, argc, argv);
    const RunSettings& set = run.settings();
    if (!set.batch_mode) write_banner(run);
    if (set.debug_level >= 1) std::fprintf(run.con.out, "Sizeof FLD:%u\n\n", kReportedFieldRowSize);
    open_run_files(run);
    delete_info_file(run);
    if (set.explain) load_rule_texts(run);
    load_postcodes(run);
    load_subject_codes(run);
    load_valid_entries(run);
    write_report_headers(run);
    const RecordDef& def = run.shared.def;
    // Batch mode leaves out the program version; the two rules entries below are written in either
    // mode.
    if (!set.batch_mode) info_set("Main", "Version", kProgramVersion, run.files.info_file);
    info_set("Main", "RulesVersion", def.rules_version, run.files.info_file);
    info_set("Main", "DateWritten", def.date_written, run.files.info_file);
}

void main_loop(Run& run) {
    const RunSettings& set = run.settings();
    LineReader reader(run.files.data);
    LineSource source(reader);
    // Starts one ahead; end_of_run takes that one off again, so a count the loop never moved ends
    // at 0.
    run.line_number = 1;
    const ThreadPlan plan = plan_threads(run);
    // A resume_after of 0 keeps validate_serially from ever returning go_parallel, so the
    // single-threaded loop goes on to the end of input or the error limit.
    const LinesEnd end =
        plan.threads > 1 ? validate_in_parallel(run, source, plan) : validate_serially(run, source, 0);
    // A failed read also ends the loop as input_end, so only source.failed() tells it from a true
    // end of the data.
    if (end == LinesEnd::input_end && source.failed()) {
        run.complain("Can't read: %s\n", set.data_file.c_str());
        internal_error(run, IERR_FINPUT);
    }
}

// Returns 1 when the run counted no errors and 0 when it counted some; warnings do not change the
// result.
int end_of_run(Run& run, int argc, char** argv) {
    const RunSettings& set = run.settings();
    RunFiles& files = run.files;
    --run.line_number;
    // Must come before the closes below, since it still writes to the summary, errors and warnings
    // files.
    if (set.batch_mode) write_rule_summary(run);
    if (files.data) std::fclose(files.data);
    // Cleared because engine_run still calls close_run_files on this run afterwards.
    files.data = nullptr;
    if (set.batch_mode) {
        close_output(run, files.dump, set.output_file);
        close_output(run, files.summary, files.summary_name);
        close_output(run, files.errors, files.errors_name);
        close_output(run, files.warnings, files.warnings_name);
    } else {
        close_output(run, files.error_out, set.error_file);
    }
    run.end_time = std::time(nullptr);
    finish_run(run, argv, argc);
    if (set.wait_for_key) std::getc(stdin);
    return run.totals.errors == 0 ? 1 : 0;
}

}  // namespace

int engine_run(const RecordDef& def, int argc, char** argv, const Console& console) {
    int status = -1;
    {
        Run run(def, console);
        // Two try blocks are needed: a RunEnd thrown inside the bad_alloc handler would not reach
        // a handler of the same try, only one of an enclosing try.
        try {
            try {
                start_up(run, argc, argv);
                main_loop(run);
                status = end_of_run(run, argc, argv);
            } catch (const std::bad_alloc&) {
                internal_error(run, IERR_MEMORY);
            }
        } catch (const RunEnd& end) {
            status = end.status;
        }
        // Reached after a normal end and after a RunEnd alike, so a run stopped early gives up its
        // files too.
        close_run_files(run);
    }
    std::fflush(console.out);
    std::fflush(console.err);
    return status;
}

int engine_run(const RecordDef& def, int argc, char** argv) { return engine_run(def, argc, argv, Console{}); }

// std::exit does not unwind the stack, but the Run has already been destroyed when engine_run
// returns its status.
void engine_main(const RecordDef& def, int argc, char** argv) { std::exit(engine_run(def, argc, argv)); }

}  // namespace engine
