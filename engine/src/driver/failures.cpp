// The two early ends of a run: data structure errors, and failures reported
// as internal errors.
#include "driver/failures.hpp"

#include <cstdio>
#include <iterator>

#include "driver/run_files.hpp"
#include "files/info_file.hpp"
#include "files/run_info_file.hpp"
#include "output/text_out.hpp"

namespace engine {
namespace {

constexpr const char* kInternalErrorMarker = "%08lu #############    ### ######## %u      ####   #\n";
constexpr const char* kInternalErrorText = "%s- Internal Error: #%u\n";

// What each failure says, the internal error it ends with, and whether
// batch mode, which serves a program, shows the message.
struct FailureRow {
    FailureKind kind;  // the row's own kind, checked below
    const char* format;  // takes the subject (%s) or the amount (%u); null for none
    bool amount;
    uint32_t error;
    bool shown_in_batch;
};

using K = FailureKind;
constexpr FailureRow kFailures[] = {
    {K::too_many_inputs, "Too many input files: %s\n", false, IERR_MINPUT, false},
    {K::unknown_switch, "Unknown command line switch: %s\n", false, IERR_SWITCH, false},
    {K::field_out_of_range, "Field number out of range %s\n", false, IERR_SWITCH, false},
    {K::too_many_ignored_rules, "Too many rules to ignore.", false, IERR_SWITCH, false},
    {K::bad_thread_count, "Bad thread count (1 to 1024): %s\n", false, IERR_SWITCH, false},
    {K::cannot_open, "Can't open: %s\n", false, IERR_FINPUT, true},
    {K::cannot_open_output, "Can't open: %s\n", false, IERR_FOUTPUT, true},
    {K::cannot_open_list, "Can't open: %s\n", false, IERR_FINPUT, false},
    {K::batch_file_missing, nullptr, false, IERR_FINPUT, false},
    {K::cannot_read, "Can't read: %s\n", false, IERR_FINPUT, false},
    {K::cannot_read_info, "Can't read: %s\n", false, IERR_FINPUT, true},
    {K::data_changed, "Data file changed while being read: %s\n", false, IERR_FINPUT, false},
    {K::cannot_write, "Can't write: %s\n", false, IERR_FOUTPUT, true},
    {K::info_file_in_use, "Information file in use by another run: %s\n", false, IERR_FOUTPUT, true},
    {K::output_in_use, "Output file in use by another run: %s\n", false, IERR_FOUTPUT, true},
    {K::output_is_input, "Output file is also an input: %s\n", false, IERR_FOUTPUT, true},
    {K::output_named_twice, "Output file named twice: %s\n", false, IERR_FOUTPUT, true},
    {K::not_regular, "Not a regular file: %s\n", false, IERR_FOUTPUT, true},
    {K::truncated_rule_texts, "Truncated rule text file: %s\n", false, IERR_FINPUT, true},
    {K::tables_mismatch, "Reference tables loaded with other switches.\n", false, IERR_SWITCH, true},
    {K::out_of_memory, nullptr, false, IERR_MEMORY, false},
    {K::pool_allocation, "stralloc Failed allocating %u bytes.\n", true, IERR_MEMORY, false},
    {K::list_allocation, "Failed allocating %u bytes.\n", true, IERR_MEMORY, false},
    {K::list_reallocation, "Failed reallocating %u bytes.\n", true, IERR_MEMORY, false},
    {K::list_cleanup, "Failed reallocating %u bytes on Cleanup.\n", true, IERR_MEMORY, false},
};

constexpr bool rows_in_kind_order() {
    for (size_t k = 0; k < std::size(kFailures); ++k)
        if (static_cast<size_t>(kFailures[k].kind) != k) return false;
    return std::size(kFailures) == static_cast<size_t>(K::list_cleanup) + 1;
}
static_assert(rows_in_kind_order(), "one row per failure kind, in the kinds' order");

const char* internal_error_name(uint32_t number) {
    switch (number) {
        case IERR_MINPUT:
            return "IERR_MINPUT";
        case IERR_SWITCH:
            return "IERR_SWITCH";
        case IERR_FINPUT:
            return "IERR_FINPUT";
        case IERR_FOUTPUT:
            return "IERR_FOUTPUT";
        case IERR_MEMORY:
            return "IERR_MEMORY";
        default:
            return "";
    }
}

// The run is failing already: a key that cannot be recorded (the memory
// for it is what failed) is left out.
void set_info_if_possible(Run& run, const char* section, const char* key, const char* value) noexcept {
    try {
        run.files.info.set(section, key, value);
    } catch (...) {
    }
}

void wait_for_key(const Run& run) {
    if (run.settings().wait_for_key) std::getc(stdin);
}

// A failure once reading ends names the last line read.
unsigned long failure_line(const Run& run) {
    return run.line_being_read != 0 ? run.line_being_read : run.records;
}

[[noreturn]] void internal_error(Run& run, uint32_t number) {
    if (run.settings().batch_mode) {
        std::fprintf(run.con.err, kInternalErrorMarker, failure_line(run), number);
        set_info_if_possible(run, "Flags", "InternalError", internal_error_name(number));
        throw RunEnd{static_cast<int>(number)};
    }
    std::fprintf(run.con.err, kInternalErrorText, run.program_name.c_str(), number);
    std::fflush(run.con.err);
    wait_for_key(run);
    throw RunEnd{-1};
}

}  // namespace

void structure_error(Run& run, const char* message) {
    const RunSettings& set = run.settings();
    RunFiles& files = run.files;
    // A file cut or rewritten under the run breaks the line being read: the
    // change is what to report, not the line. Under -y the end of the run
    // finds it.
    if ((set.batch_mode || !set.allow_structure_errors) && data_file_changed(run))
        raise_failure(FailureKind::data_changed, set.data_file);
    if (set.batch_mode) {
        std::fprintf(run.con.err, "%08lu #############    ### ######## %u     ####   #\n", failure_line(run), 0u);
        if (files.errors) std::fprintf(files.errors, "\n%s\n", message);
        if (files.summary) std::fprintf(files.summary, "\n%s\n", message);
        // The exit code below says the files are complete.
        close_batch_outputs(run);
        files.info.set("Flags", "DataStructureError", message);
        files.info.set("Main", "ExitCode", "0");
        files.info.save();
        throw RunEnd{0};
    }
    // Under -y every line may bring one, so no format call: the file's line
    // is "\n%-16s Line %08lu: Data Structure Error %s\n", the console's the
    // same head with ", please see error file. \n".
    std::string& text = run.structure_text;
    text.clear();
    TextOut out(text);
    out.put('\n');
    out.left(set.data_file.c_str(), 16);
    out.text(" Line ");
    out.zero_padded(failure_line(run), 8);
    out.text(": Data Structure Error");
    const size_t head = text.size();
    if (files.error_out) {
        out.put(' ');
        out.text(message);
        out.put('\n');
        std::fwrite(text.data(), 1, text.size(), files.error_out);
        text.resize(head);
    }
    // Sends the user to the error file, so it must hold the report.
    if (!set.allow_structure_errors) close_output(run, files.error_out, set.error_file);
    out.text(", please see error file. \n");
    if (set.allow_structure_errors && !set.wait_for_key)
        run.held_err.append(text.data(), text.size());
    else
        std::fwrite(text.data(), 1, text.size(), run.con.err);
    files.info.set("Flags", "DataStructureError", message);
    if (set.allow_structure_errors) {
        // A run that waits for the user shows its file as it stands.
        if (set.wait_for_key) files.info.save();
        wait_for_key(run);
        return;
    }
    files.info.save();
    wait_for_key(run);
    check_console(run);
    throw RunEnd{0};
}

int out_of_memory_before_run(const Console& con, int argc, char** argv) noexcept {
    const uint32_t number = IERR_MEMORY;
    bool batch = false;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] == '-' && (argv[i][1] == 'f' || argv[i][1] == 'F')) batch = true;
    if (batch) {
        std::fprintf(con.err, kInternalErrorMarker, 0ul, number);
        return static_cast<int>(number);
    }
    std::fprintf(con.err, kInternalErrorText, argc > 0 && argv[0] ? argv[0] : "", number);
    return -1;
}

void report_failure(Run& run, const Failure& failure) {
    run.held_err.flush();
    const FailureRow& row = kFailures[static_cast<size_t>(failure.kind)];
    if (row.format && (row.shown_in_batch || !run.settings().batch_mode)) {
        if (row.amount)
            std::fprintf(run.con.err, row.format, static_cast<unsigned>(failure.amount));
        else
            std::fprintf(run.con.err, row.format, failure.subject.c_str());
    }
    internal_error(run, row.error);
}

}  // namespace engine
