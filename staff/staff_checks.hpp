// Small checks shared by the staff validators. Every check reads the record
// through the engine's field operations and decides at once, because those
// operations reuse their result buffers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/engine.hpp"

namespace staff {

// 0-based row indexes of the staff fields.
enum Field : uint32_t {
    RECID, INSTID, STAFFID, BIRTHDTE, GENDER, NATION, ETHNIC, NATID1, NATID2, DISABLED,
    DATEFHEI, PREVEMP, PREVHEI, HQHELD, ACCDIS1, ACCDIS2, REGBODY, ABLWELSH, DATELEFT,
    LEDEST, RESACT, UOA, TOTSAL,
};

// Every staff rule is an error.
inline uint32_t raise(uint32_t rule, const char* text) { return engine::raise_rule(rule, 99, text); }

inline bool text_is(uint32_t field, const char* value) { return engine::field_is(field, value) != 0; }

inline bool text_in(uint32_t field, std::initializer_list<const char*> values) {
    for (const char* v : values)
        if (engine::field_is(field, v)) return true;
    return false;
}

inline bool valid_code(uint32_t field) {
    return engine::in_code_list(engine::field_row(field), engine::field_text(field)) != 0;
}

inline bool subject_code(uint32_t field) {
    return engine::in_code_list(engine::subject_codes(), engine::field_text(field)) != 0;
}

// Eight digits that also read as a date.
inline bool yyyymmdd(uint32_t field) {
    return engine::match_mask("nnnnnnnn", engine::field_text(field)) && engine::parse_date(field, nullptr);
}

// Field order on the raw numbers; a negative reading counts as the later.
inline bool number_before(uint32_t first, uint32_t second) {
    return static_cast<uint32_t>(engine::field_long(first)) < static_cast<uint32_t>(engine::field_long(second));
}

// A field whose one check is its own valid codes.
inline uint32_t code_only(uint32_t field, uint32_t rule) {
    engine::set_severity(0);
    if (!valid_code(field))
        if (uint32_t r = raise(rule, "This field must contain a valid code.")) return r;
    return 0;
}

using engine::FieldDate;

}  // namespace staff
