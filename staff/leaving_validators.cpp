// DATELEFT to TOTSAL: leaving, research activity and salary.
#include "staff_checks.hpp"
#include "staff_validators.hpp"

namespace staff {
namespace {

// Destinations that mean the member of staff has left.
bool left_destination() {
    // The ranges are compared as numbers and the two single codes as text. Codes between the
    // ranges, such as 16, do not count as having left.
    return engine::numeric_in_range(LEDEST, 1, 15) || engine::numeric_in_range(LEDEST, 21, 22) ||
           text_in(LEDEST, {"31", "99"});
}

// A two-digit unit listed for UOA followed by one of its letters.
bool unit_of_assessment() {
    // The first two characters are tested for the end of the text before the third is read, so a
    // short value is never read past its end. For 23B the letter B is accepted and 23 is then
    // looked up in the list. XXX fails on its letter, so the caller has to allow it.
    const char* t = engine::field_text(UOA);
    if (t[0] == '\0' || t[1] == '\0') return false;
    const char letter = t[2];
    if (letter != 'A' && letter != 'B' && letter != 'C' && letter != 'Z') return false;
    return engine::in_code_list(engine::field_row(UOA), engine::field_part(UOA, 0, 2)) != 0;
}

}  // namespace

uint32_t validate_dateleft() {
    // The severity is set on the engine and not passed to raise, so this call must come before the
    // first raise.
    engine::set_severity(0);
    const FieldDate d(DATELEFT);
    // Unlike DATEFHEI, this rule has no exemption for 99991231, so yyyymmdd alone decides.
    if (!yyyymmdd(DATELEFT))
        if (uint32_t r = raise(33592, "This field must contain a date in the format YYYYMMDD.")) return r;
    // An absent date is left to the rule above and does not count as out of range.
    if (!d.none() && !d.within("31/07/2006", "31/07/2008") && !d.open_end())
        if (uint32_t r = raise(33593, "This field must contain a valid date between 20060731 and 20080731 (inclusive) or 99991231")) return r;
    if (left_destination() && d.open_end())
        if (uint32_t r = raise(33594, "If LEDEST=01-15, 21,22,31 or 99 then this field must not be 99991231.")) return r;
    // Leaving on the start date is allowed: the rule fails only when DATELEFT is the earlier of
    // the two.
    if (!d.open_end() && !FieldDate(DATEFHEI).open_end() && number_before(DATELEFT, DATEFHEI))
        if (uint32_t r = raise(33595, "If this field <> 99991231 (and DATEFHEI<>99991231) then the date in this field must be equal to or after the date returned in DATEFHEI."))
            return r;
    return 0;
}

uint32_t validate_ledest() { return code_only(LEDEST, 33596); }

uint32_t validate_resact() { return code_only(RESACT, 33597); }

uint32_t validate_uoa() {
    engine::set_severity(0);
    if (!text_is(UOA, "XXX") && !unit_of_assessment())
        if (uint32_t r = raise(33598, "This field must contain a valid code consisting of a two-digit number (in the range 01 - 67 or 99) or XXX. The two-digit number must be followed by a letter in the range of A,B,C or Z."))
            return r;
    // RESACT 1 with XXX passes the rule above and is caught here.
    if (engine::numeric_in_range(RESACT, 1, 2) && text_is(UOA, "XXX"))
        if (uint32_t r = raise(33599, "If RESACT=1 or 2 then this field must not be XXX.")) return r;
    return 0;
}

uint32_t validate_totsal() {
    engine::set_severity(0);
    // Any real salary breaks this rule, as only the filler 9999999 is accepted.
    if (!text_is(TOTSAL, "9999999"))
        if (uint32_t r = raise(33600, "This field must contain 9999999.")) return r;
    return 0;
}

}  // namespace staff
