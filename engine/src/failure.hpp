// A failure that ends the run with an internal error. Any stage raises one
// as a value; the driver reports it (driver/failures.cpp), which alone
// knows each kind's message, error number and whether batch mode shows it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace engine {

enum InternalError : uint32_t {
    IERR_MINPUT = 2,
    IERR_SWITCH = 3,
    IERR_FINPUT = 4,
    IERR_FOUTPUT = 5,
    IERR_MEMORY = 6,
};

enum class FailureKind : uint8_t {
    // Command line
    too_many_inputs,
    unknown_switch,
    field_out_of_range,
    too_many_ignored_rules,
    bad_thread_count,
    // Files: subject is the file's name
    cannot_open,
    cannot_open_output,
    cannot_open_list,    // a reference list
    batch_file_missing,  // batch mode's data or dump file: no message
    cannot_read,
    cannot_read_info,
    data_changed,
    cannot_write,
    info_file_in_use,
    output_in_use,
    output_is_input,
    output_named_twice,
    not_regular,
    truncated_rule_texts,
    tables_mismatch,  // shared tables loaded with other switches
    // Memory: amount is the bytes asked for
    out_of_memory,  // no message
    pool_allocation,
    list_allocation,
    list_reallocation,
    list_cleanup,
};

struct Failure {
    FailureKind kind;
    std::string subject;
    uint64_t amount = 0;
};

[[noreturn]] inline void raise_failure(FailureKind kind, std::string subject = {}) {
    throw Failure{kind, std::move(subject)};
}

[[noreturn]] inline void raise_failure(FailureKind kind, uint64_t amount) {
    throw Failure{kind, {}, amount};
}

}  // namespace engine
