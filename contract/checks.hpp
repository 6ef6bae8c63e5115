// Small tests shared by the contract validators. Every test reads the record
// afresh through the field operations, whose buffers the next call reuses,
// so none of them hands out a pointer into those buffers.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/engine.hpp"

namespace contract {

// 0-based row indexes of the contract fields.
enum Field : uint32_t {
    RECID,
    INSTID,
    CAMPID,
    STAFFID,
    CONTID,
    TERMS,
    MOEMP,
    ACEMPFUN,
    CONFTE,
    TCHWLH,
    GRADE,
    SMPH,
    SOBS,
    PSCAG,
    SSOBS,
    SPOINT,
    SALREF,
    NHSCON,
    NHSCONGR,
    HSPEC,
    HEIJOINT,
    STARTCON,
    ENDCON,
    ACT1,
    CCENTRE1,
    CCPROP1,
    ACT2,
    CCENTRE2,
    CCPROP2,
    ACT3,
    CCENTRE3,
    CCPROP3,
};

constexpr uint32_t kError = 99;
constexpr uint32_t kWarning = 9;

// field_text is the field's own text (within its width in fixed-length
// input), so no comparison reads into the next field.
inline bool is(engine::CheckContext& c, uint32_t field, const char* value) {
    return engine::field_is(c, field, value) != 0;
}

inline bool is_valid_code(engine::CheckContext& c, uint32_t field) {
    return engine::in_code_list(engine::field_codes(c, field), engine::field_text(c, field)) != 0;
}

inline bool is_number(engine::CheckContext& c, uint32_t field, uint32_t lo, uint32_t hi) {
    return engine::numeric_in_range(c, field, lo, hi) != 0;
}

// Character k (from 1) of the field, or 0 when the field's text is shorter:
// a position past the field's end must never read the next field.
inline char character(engine::CheckContext& c, uint32_t field, uint32_t k) {
    if (k == 0) return '\0';
    const char* text = engine::field_text(c, field);
    for (uint32_t i = 0; i + 1 < k; ++i)
        if (text[i] == '\0') return '\0';
    return text[k - 1];
}

inline bool between(char c, char lo, char hi) {
    return c != '\0' && c >= lo && c <= hi;
}

// What the terms and grade rules need to know about ACT1..ACT3.
struct Activities {
    bool any_2a;      // at least one activity is 2A
    bool all_listed;  // every activity is in the list that demands X / XX
};

Activities read_activities(engine::CheckContext& c);

}  // namespace contract
