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
    RECID,
    INSTID,
    STAFFID,
    BIRTHDTE,
    GENDER,
    NATION,
    ETHNIC,
    NATID1,
    NATID2,
    DISABLED,
    DATEFHEI,
    PREVEMP,
    PREVHEI,
    HQHELD,
    ACCDIS1,
    ACCDIS2,
    REGBODY,
    ABLWELSH,
    DATELEFT,
    LEDEST,
    RESACT,
    UOA,
    TOTSAL,
};

// Every staff rule is an error.
constexpr uint32_t kError = 99;
inline uint32_t raise(engine::CheckContext& c, uint32_t rule, const char* text) {
    return c.raise_rule(rule, kError, text);
}

inline bool text_is(engine::CheckContext& c, uint32_t field, const char* value) {
    return engine::field_is(c, field, value) != 0;
}

inline bool text_in(engine::CheckContext& c, uint32_t field, std::initializer_list<const char*> values) {
    for (const char* v : values)
        if (engine::field_is(c, field, v)) return true;
    return false;
}

inline bool valid_code(engine::CheckContext& c, uint32_t field) {
    return engine::in_code_list(engine::field_codes(c, field), engine::field_text(c, field)) != 0;
}

inline bool subject_code(engine::CheckContext& c, uint32_t field) {
    return engine::in_code_list(engine::subject_codes(c), engine::field_text(c, field)) != 0;
}

// Eight digits that also read as a date.
inline bool yyyymmdd(engine::CheckContext& c, uint32_t field) {
    return engine::match_mask("nnnnnnnn", engine::field_text(c, field)) && engine::parse_date(c, field, nullptr);
}

// Field order on the raw numbers; a negative reading counts as the later.
inline bool number_before(engine::CheckContext& c, uint32_t first, uint32_t second) {
    return static_cast<uint32_t>(engine::field_long(c, first)) < static_cast<uint32_t>(engine::field_long(c, second));
}

// A field whose one check is its own valid codes.
inline uint32_t code_only(engine::CheckContext& c, uint32_t field, uint32_t rule) {
    if (!valid_code(c, field))
        if (uint32_t r = raise(c, rule, "This field must contain a valid code.")) return r;
    return 0;
}

using engine::FieldDate;

}  // namespace staff
