// The contract record's fields, listed once: name, type and width, in file
// order. The field enum, the field table (numbers and fixed-length columns
// follow from the order and the widths), the validators' declarations and
// the record's check sequence are all made from this list.
#pragma once

#include <cstdint>

#include "engine/record_list.hpp"

// clang-format off
#define CONTRACT_FIELDS(FIELD)              \
    FIELD(RECID,    kText,         5)       \
    FIELD(INSTID,   kText,         4)       \
    FIELD(CAMPID,   kText,         1)       \
    FIELD(STAFFID,  kText,        13)       \
    FIELD(CONTID,   kText,        20)       \
    FIELD(TERMS,    kText,         1)       \
    FIELD(MOEMP,    kText,         1)       \
    FIELD(ACEMPFUN, kText,         1)       \
    FIELD(CONFTE,   kUntypedText,  5)       \
    FIELD(TCHWLH,   kText,         1)       \
    FIELD(GRADE,    kText,         2)       \
    FIELD(SMPH,     kText,         1)       \
    FIELD(SOBS,     kText,         2)       \
    FIELD(PSCAG,    kText,         5)       \
    FIELD(SSOBS,    kText,         2)       \
    FIELD(SPOINT,   kText,         3)       \
    FIELD(SALREF,   kText,         7)       \
    FIELD(NHSCON,   kText,         1)       \
    FIELD(NHSCONGR, kText,         2)       \
    FIELD(HSPEC,    kText,         2)       \
    FIELD(HEIJOINT, kText,         4)       \
    FIELD(STARTCON, kText,         8)       \
    FIELD(ENDCON,   kText,         8)       \
    FIELD(ACT1,     kText,         2)       \
    FIELD(CCENTRE1, kUntypedText,  2)       \
    FIELD(CCPROP1,  kUntypedText,  5)       \
    FIELD(ACT2,     kText,         2)       \
    FIELD(CCENTRE2, kText,         2)       \
    FIELD(CCPROP2,  kText,         5)       \
    FIELD(ACT3,     kText,         2)       \
    FIELD(CCENTRE3, kText,         2)       \
    FIELD(CCPROP3,  kText,         5)
// clang-format on

namespace contract {

// 0-based row indexes of the contract fields.
enum Field : uint32_t { CONTRACT_FIELDS(ENGINE_FIELD_NAME) kFieldCount };

// One validator per field, defined in the header of its field group:
// template <class Check> uint32_t validate(Check& c, of<FIELD>).
using engine::of;
CONTRACT_FIELDS(ENGINE_FIELD_VALIDATOR)

}  // namespace contract
