// The two early ends of a run: data structure errors and internal errors.
#include "driver/failures.hpp"

#include <cstdio>

#include "driver/run_files.hpp"
#include "files/info_file.hpp"

namespace engine {
namespace {

constexpr const char* kInternalErrorMarker = "%08lu #############    ### ######## %u      ####   #\n";
constexpr const char* kInternalErrorText = "%s- Internal Error: #%u\n";

const char* internal_error_name(uint32_t number) {
    switch (number) {
        case IERR_USAGE:
            return "IERR_USAGE";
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

// Keys set before the information file is named are dropped.
void set_info(Run& run, const char* section, const char* key, const char* value) {
    if (!run.files.info_file.empty()) info_set(section, key, value, run.files.info_file, &run.files.info_lock);
}

// The run is failing already: a key that cannot be recorded (the file, or
// the memory for its tree, is what failed) is left out.
void set_info_if_possible(Run& run, const char* section, const char* key, const char* value) noexcept {
    try {
        set_info(run, section, key, value);
    } catch (...) {
    }
}

void wait_for_key(const Run& run) {
    if (run.settings().wait_for_key) std::getc(stdin);
}

}  // namespace

void structure_error(Run& run, const char* message) {
    const RunSettings& set = run.settings();
    RunFiles& files = run.files;
    if (set.batch_mode) {
        std::fprintf(run.con.err, "%08lu #############    ### ######## %u     ####   #\n", run.line_number, 0u);
        if (files.errors) std::fprintf(files.errors, "\n%s\n", message);
        if (files.summary) std::fprintf(files.summary, "\n%s\n", message);
        // The exit code below says the files are complete.
        close_batch_outputs(run);
        set_info(run, "Flags", "DataStructureError", message);
        set_info(run, "Main", "ExitCode", "0");
        throw RunEnd{0};
    }
    if (files.error_out)
        std::fprintf(files.error_out, "\n%-16s Line %08lu: Data Structure Error %s\n", set.data_file.c_str(),
                     run.line_number, message);
    // Sends the user to the error file, so it must hold the report.
    if (!set.allow_structure_errors) close_output(run, files.error_out, set.error_file);
    std::fprintf(run.con.err, "\n%-16s Line %08lu: Data Structure Error, please see error file. \n",
                 set.data_file.c_str(), run.line_number);
    set_info(run, "Flags", "DataStructureError", message);
    wait_for_key(run);
    if (set.allow_structure_errors) return;
    check_console(run);
    throw RunEnd{0};
}

void info_file_failed(Run& run, const InfoFileError& failure) {
    const char* format = "Can't write: %s\n";
    uint32_t number = IERR_FOUTPUT;
    if (failure.kind == InfoFileError::unreadable) {
        format = "Can't read: %s\n";
        number = IERR_FINPUT;
    } else if (failure.kind == InfoFileError::not_regular) {
        format = "Not a regular file: %s\n";
    }
    std::fprintf(run.con.err, format, failure.path.c_str());
    internal_error(run, number);
}

int internal_error_before_run(const Console& con, int argc, char** argv, uint32_t number) noexcept {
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

void internal_error(Run& run, uint32_t number) {
    if (run.settings().batch_mode) {
        std::fprintf(run.con.err, kInternalErrorMarker, run.line_number, number);
        set_info_if_possible(run, "Flags", "InternalError", internal_error_name(number));
        throw RunEnd{static_cast<int>(number)};
    }
    if (number != IERR_USAGE) std::fprintf(run.con.err, kInternalErrorText, run.program_name.c_str(), number);
    std::fflush(run.con.err);
    wait_for_key(run);
    throw RunEnd{-1};
}

}  // namespace engine
