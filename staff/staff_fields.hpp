// The staff record's fields, listed once: name, type and width, in file
// order. The field enum, the field table (numbers and fixed-length columns
// follow from the order and the widths), the validators' declarations and
// the record's check sequence are all made from this list.
#pragma once

#include <cstdint>

#include "engine/record_list.hpp"

// clang-format off
#define STAFF_FIELDS(FIELD)                 \
    FIELD(RECID,    kText,         5)       \
    FIELD(INSTID,   kText,         4)       \
    FIELD(STAFFID,  kText,        13)       \
    FIELD(BIRTHDTE, kText,         8)       \
    FIELD(GENDER,   kText,         1)       \
    FIELD(NATION,   kText,         4)       \
    FIELD(ETHNIC,   kUntypedText,  2)       \
    FIELD(NATID1,   kText,         1)       \
    FIELD(NATID2,   kText,         1)       \
    FIELD(DISABLED, kText,         1)       \
    FIELD(DATEFHEI, kText,         8)       \
    FIELD(PREVEMP,  kText,         2)       \
    FIELD(PREVHEI,  kText,         4)       \
    FIELD(HQHELD,   kText,         2)       \
    FIELD(ACCDIS1,  kText,         4)       \
    FIELD(ACCDIS2,  kText,         4)       \
    FIELD(REGBODY,  kText,         2)       \
    FIELD(ABLWELSH, kText,         1)       \
    FIELD(DATELEFT, kText,         8)       \
    FIELD(LEDEST,   kText,         2)       \
    FIELD(RESACT,   kText,         1)       \
    FIELD(UOA,      kText,         3)       \
    FIELD(TOTSAL,   kText,         7)
// clang-format on

namespace staff {

// 0-based row indexes of the staff fields.
enum Field : uint32_t { STAFF_FIELDS(ENGINE_FIELD_NAME) kFieldCount };

// One validator per field, defined in the header of its field group:
// template <class Check> uint32_t validate(Check& c, of<FIELD>).
using engine::of;
STAFF_FIELDS(ENGINE_FIELD_VALIDATOR)

}  // namespace staff
