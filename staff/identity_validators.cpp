// RECID, INSTID and STAFFID.
#include <cstring>

#include "staff_checks.hpp"
#include "staff_validators.hpp"

namespace staff {
namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Character pos (from 1) of STAFFID, or NUL past the end of a short text, so
// a short delimited field never reads its neighbour's characters.
class StaffId {
public:
    StaffId() : length_(std::strlen(engine::field_text(STAFFID))) {}
    char at(uint32_t pos) const { return pos <= length_ ? engine::field_part(STAFFID, pos - 1, 1)[0] : '\0'; }
    bool digits(uint32_t from, uint32_t to) const {
        for (uint32_t pos = from; pos <= to; ++pos)
            if (!digit(at(pos))) return false;
        return true;
    }
    // Characters 3 to 6: a historic institution plus 1000, or 00 and two digits.
    bool institution_part() const {
        if (length_ >= 6 && engine::historic_institution(engine::field_part(STAFFID, 2, 4))) return true;
        return at(3) == '0' && at(4) == '0' && digits(5, 6);
    }

private:
    size_t length_;
};

}  // namespace

uint32_t validate_recid() {
    engine::set_severity(0);
    if (!text_is(RECID, "93041"))
        if (uint32_t r = raise(33603, "This field must contain 93041.")) return r;
    return 0;
}

uint32_t validate_instid() {
    engine::set_severity(0);
    if (!valid_code(INSTID))
        if (uint32_t r = raise(33604, "The field must contain a valid current TELO HE institution identifier (see coding manual for all valid entries)."))
            return r;
    return 0;
}

uint32_t validate_staffid() {
    engine::set_severity(0);
    const StaffId id;
    if (!engine::match_mask("AAAAAAAAAAAAA", engine::field_text(STAFFID)))
        if (uint32_t r = raise(33559, "This field must contain exactly 13 characters")) return r;
    if (!id.digits(1, 2) && !(id.at(1) == 'X' && id.at(2) == 'X'))
        if (uint32_t r = raise(33560, "Characters 1 and 2 of this field must be numeric or XX.")) return r;
    if (!id.institution_part())
        if (uint32_t r = raise(33605, "Characters 3 to 6 of this field must be ((a current or historic TELO HE institution identifier plus 1000) or (if characters 3 and 4 are 00 then 5 and 6 must be numeric))."))
            return r;
    if (!id.digits(7, 12))
        if (uint32_t r = raise(33606, "Characters 7 to 12 of this field must be numeric.")) return r;
    if (!engine::staffid_check_digit())
        if (uint32_t r = raise(33607, "Character 13 of this field must pass the checksum test given in the coding manual.")) return r;
    if (text_is(STAFFID, "0000000000000"))
        if (uint32_t r = raise(33610, "This field must not contain all zeroes.")) return r;
    return 0;
}

}  // namespace staff
