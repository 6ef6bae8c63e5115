// The two early ends of a run: data structure errors and internal errors.
#include "failures.hpp"

#include <cstdio>

#include "info_file.hpp"

namespace engine {
namespace {

// Gives the text stored under InternalError in the information file. The strings are written out
// separately from the enumerators, so a new number needs its own case here or it is recorded as an
// empty value.
const char* internal_error_name(uint32_t number) {
    switch (number) {
        case IERR_USAGE: return "IERR_USAGE";
        case IERR_MINPUT: return "IERR_MINPUT";
        case IERR_SWITCH: return "IERR_SWITCH";
        case IERR_FINPUT: return "IERR_FINPUT";
        case IERR_FOUTPUT: return "IERR_FOUTPUT";
        case IERR_MEMORY: return "IERR_MEMORY";
        default: return "";
    }
}

// Keys set before the information file is named are dropped.
void set_info(const Run& run, const char* section, const char* key, const char* value) {
    if (!run.files.info_file.empty()) info_set(section, key, value, run.files.info_file);
}

// Blocks until standard input gives a character or ends; does nothing unless -b was given.
void wait_for_key(const Run& run) {
    if (run.settings().wait_for_key) std::getc(stdin);
}

}  // namespace

// Batch mode is decided first and ends the run with exit code 0 whatever allow_structure_errors
// says. Outside it, the caller must be ready for a return and carry on with the next step.
void structure_error(Run& run, const char* message) {
    const RunSettings& set = run.settings();
    RunFiles& files = run.files;
    if (set.batch_mode) {
        // The constant 0 stands where internal_error prints its error number.
        std::fprintf(run.con.err, "%08lu #############    ### ######## %u     ####   #\n", run.line_number, 0u);
        if (files.errors) std::fprintf(files.errors, "\n%s\n", message);
        if (files.summary) std::fprintf(files.summary, "\n%s\n", message);
        set_info(run, "Flags", "DataStructureError", message);
        set_info(run, "Main", "ExitCode", "0");
        throw RunEnd{0};
    }
    if (files.error_out)
        std::fprintf(files.error_out, "\n%-16s Line %08lu: Data Structure Error %s\n", set.data_file.c_str(),
                     run.line_number, message);
    std::fprintf(run.con.err, "\n%-16s Line %08lu: Data Structure Error, please see error file. \n",
                 set.data_file.c_str(), run.line_number);
    set_info(run, "Flags", "DataStructureError", message);
    // Comes before the -y test, so with -b and -y together the run pauses at each structure error
    // and then goes on.
    wait_for_key(run);
    if (set.allow_structure_errors) return;
    throw RunEnd{0};
}

// In batch mode the error number becomes the exit code, so IERR_MEMORY ends the run with 6;
// otherwise every number ends it with -1.
void internal_error(Run& run, uint32_t number) {
    if (run.settings().batch_mode) {
        std::fprintf(run.con.err, "%08lu #############    ### ######## %u      ####   #\n", run.line_number, number);
        set_info(run, "Flags", "InternalError", internal_error_name(number));
        throw RunEnd{static_cast<int>(number)};
    }
    if (number != IERR_USAGE) std::fprintf(run.con.err, "%s- Internal Error: #%u\n", run.program_name.c_str(), number);
    // The message must be visible before the wait for a key blocks the run.
    std::fflush(run.con.err);
    wait_for_key(run);
    throw RunEnd{-1};
}

}  // namespace engine
