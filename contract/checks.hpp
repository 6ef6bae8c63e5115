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
    RECID, INSTID, CAMPID, STAFFID, CONTID, TERMS, MOEMP, ACEMPFUN, CONFTE, TCHWLH,
    GRADE, SMPH, SOBS, PSCAG, SSOBS, SPOINT, SALREF, NHSCON, NHSCONGR, HSPEC,
    HEIJOINT, STARTCON, ENDCON, ACT1, CCENTRE1, CCPROP1, ACT2, CCENTRE2, CCPROP2,
    ACT3, CCENTRE3, CCPROP3,
};

constexpr uint32_t kError = 99;
constexpr uint32_t kWarning = 9;

// The first count characters of the field's own text. In fixed-length
// input a full field runs straight into the next one, so the count never
// reaches past the field's width there.
inline const char* lead(uint32_t field, uint32_t count) {
    if (engine::settings().input_format == 3) {
        const uint32_t width = static_cast<uint32_t>(engine::field_row(field).length);
        if (count > width) count = width;
    }
    return engine::field_part(field, 0, count);
}

// The whole text of the field equals value exactly. Reading one character
// more than the value tells a longer text apart without copying it whole.
inline bool same_text(const char* text, const char* value) {
    uint32_t k = 0;
    for (; value[k] != '\0'; ++k)
        if (text[k] != value[k]) return false;
    return text[k] == '\0';
}

inline bool is(uint32_t field, const char* value) {
    return same_text(lead(field, static_cast<uint32_t>(std::strlen(value) + 1)), value);
}

inline bool is_valid_code(uint32_t field) {
    return engine::in_code_list(engine::field_row(field), engine::field_text(field)) != 0;
}

inline bool is_number(uint32_t field, uint32_t lo, uint32_t hi) {
    return engine::numeric_in_range(field, lo, hi) != 0;
}

// Character k (from 1) of the field, or 0 when the field's text is shorter:
// a position past the field's end must never read the next field.
inline char character(uint32_t field, uint32_t k) {
    const char* text = lead(field, k);
    return std::strlen(text) >= k ? text[k - 1] : '\0';
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool between(char c, char lo, char hi) { return c != '\0' && c >= lo && c <= hi; }

// What the terms and grade rules need to know about ACT1..ACT3.
struct Activities {
    bool any_2a;      // at least one activity is 2A
    bool all_listed;  // every activity is in the list that demands X / XX
};

Activities read_activities();

}  // namespace contract
