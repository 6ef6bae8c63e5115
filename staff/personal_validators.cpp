// BIRTHDTE to DISABLED: birth date, gender, nationality, ethnicity, national
// identity and disability.
#include "staff_checks.hpp"
#include "staff_validators.hpp"

namespace staff {
uint32_t validate_birthdte() {
    engine::set_severity(0);
    const FieldDate d(BIRTHDTE);
    if (!yyyymmdd(BIRTHDTE) && !d.open_end())
        if (uint32_t r = raise(33562, "This field must contain a date in the format YYYYMMDD, or be 99991231 or 19010101.")) return r;
    if (!d.open_end() && d.on_or_after("01/08/1992"))
        if (uint32_t r = raise(33563, "If BIRTHDTE<>99991231 or <>19010101 then BIRTHDTE must be before 19920801.")) return r;
    if (!d.open_end() && !d.is("01/01/1901") && d.on_or_before("31/07/1917"))
        if (uint32_t r = raise(33564, "If BIRTHDTE<>99991231 or <>19010101 then BIRTHDTE must be after 19170731.")) return r;
    return 0;
}

uint32_t validate_gender() { return code_only(GENDER, 33565); }

uint32_t validate_nation() {
    engine::set_severity(0);
    // The four home-nation codes are refused even when the code list has them.
    if (!valid_code(NATION) || text_in(NATION, {"5826", "6826", "7826", "8826"}))
        if (uint32_t r = raise(33566, "This field must contain a valid code (see coding manual for all valid entries) with the exception of 5826, 6826, 7826 and 8826."))
            return r;
    return 0;
}

uint32_t validate_ethnic() {
    engine::set_severity(0);
    const auto& c = engine::settings();
    if (!valid_code(ETHNIC))
        if (uint32_t r = raise(33567, "This field must contain a valid code.")) return r;
    if ((c.england || c.wales || c.northern_ireland) && text_is(ETHNIC, "13"))
        if (uint32_t r = raise(33568, "If this institution is in England, Wales or Northern Ireland then this field must not be 13.")) return r;
    if ((c.england || c.wales || c.scotland) && text_is(ETHNIC, "14"))
        if (uint32_t r = raise(33569, "If this institution is in England, Wales or Scotland then this field must not be 14.")) return r;
    return 0;
}

uint32_t validate_natid1() {
    engine::set_severity(0);
    const auto& c = engine::settings();
    if (!valid_code(NATID1))
        if (uint32_t r = raise(33570, "This field must contain a valid code.")) return r;
    if (c.wales && text_is(NATID1, "X"))
        if (uint32_t r = raise(33571, "If this institution is in Wales then this field must not be X.")) return r;
    if (text_in(NATID2, {"B", "E", "I", "O", "S", "W"}) && text_in(NATID1, {"X", "R", "U"}))
        if (uint32_t r = raise(33572, "If NATID2=B,E,I,O,S or W then this field must not be X,R or U.")) return r;
    if ((c.england || c.scotland || c.northern_ireland) && !text_is(NATID1, "X"))
        if (uint32_t r = raise(33573, "If this institution is in England, Scotland or Northern Ireland then this field must be X.")) return r;
    return 0;
}

uint32_t validate_natid2() {
    engine::set_severity(0);
    if (!valid_code(NATID2))
        if (uint32_t r = raise(33574, "This field must contain a valid code.")) return r;
    // Turns on the Wales setting alone, so it also applies with no country set.
    if (!engine::settings().wales && !text_is(NATID2, "X"))
        if (uint32_t r = raise(33575, "If this institution is in England, Scotland or Northern Ireland then this field must be X.")) return r;
    if (text_in(NATID1, {"X", "R", "U"}) && !text_is(NATID2, "X"))
        if (uint32_t r = raise(33576, "If NATID1=X, R or U then this field must be X.")) return r;
    return 0;
}

uint32_t validate_disabled() { return code_only(DISABLED, 33577); }

}  // namespace staff
