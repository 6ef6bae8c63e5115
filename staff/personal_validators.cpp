// BIRTHDTE to DISABLED: birth date, gender, nationality, ethnicity, national
// identity and disability.
#include "staff_checks.hpp"
#include "staff_validators.hpp"

namespace staff {
uint32_t validate_birthdte(engine::CheckContext& c) {
    const FieldDate d(c, BIRTHDTE);
    // 99991231 is exempted by name. 19010101 needs no exemption because it is already in YYYYMMDD
    // form.
    if (!yyyymmdd(c, BIRTHDTE) && !d.open_end())
        if (uint32_t r =
                raise(c, 33562, "This field must contain a date in the format YYYYMMDD, or be 99991231 or 19010101."))
            return r;
    // The limit itself is refused, so 19920731 passes and 19920801 fails. 19010101 lies before it
    // and needs no exception.
    if (!d.open_end() && d.on_or_after("01/08/1992"))
        if (uint32_t r = raise(c, 33563, "If BIRTHDTE<>99991231 or <>19010101 then BIRTHDTE must be before 19920801."))
            return r;
    // 19010101 is a filler earlier than the lower limit, so without its own test it would fail
    // here. For real dates 19170801 is the first accepted.
    if (!d.open_end() && !d.is("01/01/1901") && d.on_or_before("31/07/1917"))
        if (uint32_t r = raise(c, 33564, "If BIRTHDTE<>99991231 or <>19010101 then BIRTHDTE must be after 19170731."))
            return r;
    return 0;
}

uint32_t validate_gender(engine::CheckContext& c) {
    return code_only(c, GENDER, 33565);
}

uint32_t validate_nation(engine::CheckContext& c) {
    // The four home-nation codes are refused even when the code list has them.
    if (!valid_code(c, NATION) || text_in(c, NATION, {"5826", "6826", "7826", "8826"}))
        if (uint32_t r = raise(c, 33566,
                               "This field must contain a valid code (see coding manual for all valid entries) with "
                               "the exception of 5826, 6826, 7826 and 8826."))
            return r;
    return 0;
}

uint32_t validate_ethnic(engine::CheckContext& c) {
    const engine::RunSettings& where = c.settings();
    if (!valid_code(c, ETHNIC))
        if (uint32_t r = raise(c, 33567, "This field must contain a valid code.")) return r;
    // Scotland is the one country missing from this test, so code 13 is left for institutions
    // there.
    if ((where.england || where.wales || where.northern_ireland) && text_is(c, ETHNIC, "13"))
        if (uint32_t r =
                raise(c, 33568,
                      "If this institution is in England, Wales or Northern Ireland then this field must not be 13."))
            return r;
    // Here Northern Ireland is the one missing. An institution in England or Wales can therefore
    // use neither 13 nor 14, and with no country set both are accepted.
    if ((where.england || where.wales || where.scotland) && text_is(c, ETHNIC, "14"))
        if (uint32_t r =
                raise(c, 33569, "If this institution is in England, Wales or Scotland then this field must not be 14."))
            return r;
    return 0;
}

uint32_t validate_natid1(engine::CheckContext& c) {
    const engine::RunSettings& where = c.settings();
    if (!valid_code(c, NATID1))
        if (uint32_t r = raise(c, 33570, "This field must contain a valid code.")) return r;
    // Wales refuses X and the last rule below demands it elsewhere. If Wales and another country
    // were both set, every value would break one of the two.
    if (where.wales && text_is(c, NATID1, "X"))
        if (uint32_t r = raise(c, 33571, "If this institution is in Wales then this field must not be X.")) return r;
    // A second identity needs a real first one. NATID1 X with NATID2 W breaks this rule, and rule
    // 33576 on NATID2 as well.
    if (text_in(c, NATID2, {"B", "E", "I", "O", "S", "W"}) && text_in(c, NATID1, {"X", "R", "U"}))
        if (uint32_t r = raise(c, 33572, "If NATID2=B,E,I,O,S or W then this field must not be X,R or U.")) return r;
    // This tests the three flags, so with no country set it is silent, unlike its counterpart on
    // NATID2.
    if ((where.england || where.scotland || where.northern_ireland) && !text_is(c, NATID1, "X"))
        if (uint32_t r = raise(
                c, 33573, "If this institution is in England, Scotland or Northern Ireland then this field must be X."))
            return r;
    return 0;
}

uint32_t validate_natid2(engine::CheckContext& c) {
    if (!valid_code(c, NATID2))
        if (uint32_t r = raise(c, 33574, "This field must contain a valid code.")) return r;
    // Turns on the Wales setting alone, so it also applies with no country set.
    if (!c.settings().wales && !text_is(c, NATID2, "X"))
        if (uint32_t r = raise(
                c, 33575, "If this institution is in England, Scotland or Northern Ireland then this field must be X."))
            return r;
    // In Wales this is the rule that ties the second identity to the first: NATID1 R allows only X
    // here.
    if (text_in(c, NATID1, {"X", "R", "U"}) && !text_is(c, NATID2, "X"))
        if (uint32_t r = raise(c, 33576, "If NATID1=X, R or U then this field must be X.")) return r;
    return 0;
}

uint32_t validate_disabled(engine::CheckContext& c) {
    return code_only(c, DISABLED, 33577);
}

}  // namespace staff
