// The two early ends of a run: data structure errors and internal errors.
#include <cstdio>

#include "run_state.hpp"

namespace engine {
namespace {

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
void set_info(const char* section, const char* key, const char* value) {
    const RunState& s = state();
    if (!s.info_file.empty()) info_set(section, key, value, s.info_file);
}

void wait_for_key() {
    if (state().settings.wait_for_key) std::getc(stdin);
}

}  // namespace

void structure_error() {
    RunState& s = state();
    if (s.settings.batch_mode) {
        std::fprintf(s.con_err, "%08lu #############    ### ######## %u     ####   #\n", s.line_number, 0u);
        if (s.errors) std::fprintf(s.errors, "\n%s\n", s.message);
        if (s.summary) std::fprintf(s.summary, "\n%s\n", s.message);
        set_info("Flags", "DataStructureError", s.message);
        set_info("Main", "ExitCode", "0");
        throw RunEnd{0};
    }
    if (s.error_out)
        std::fprintf(s.error_out, "\n%-16s Line %08lu: Data Structure Error %s\n", s.settings.data_file.c_str(),
                     s.line_number, s.message);
    std::fprintf(s.con_err, "\n%-16s Line %08lu: Data Structure Error, please see error file. \n",
                 s.settings.data_file.c_str(), s.line_number);
    set_info("Flags", "DataStructureError", s.message);
    wait_for_key();
    if (s.settings.allow_structure_errors) return;
    throw RunEnd{0};
}

void internal_error(uint32_t number) {
    RunState& s = state();
    if (s.settings.batch_mode) {
        std::fprintf(s.con_err, "%08lu #############    ### ######## %u      ####   #\n", s.line_number, number);
        set_info("Flags", "InternalError", internal_error_name(number));
        throw RunEnd{static_cast<int>(number)};
    }
    if (number != IERR_USAGE) std::fprintf(s.con_err, "%s- Internal Error: #%u\n", s.program_name.c_str(), number);
    std::fflush(s.con_err);
    wait_for_key();
    throw RunEnd{-1};
}

}  // namespace engine
