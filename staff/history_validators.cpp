// DATEFHEI to ABLWELSH: career history, qualifications, professional body and
// Welsh.
#include "staff_checks.hpp"
#include "staff_validators.hpp"

namespace staff {
namespace {

// Highest qualifications after which no academic discipline is returned.
bool no_discipline_expected(engine::CheckContext& c) {
    // The values are compared as text because XX stands among the numbers. Both ACCDIS checks use
    // this list, and their messages repeat it, so a change here must be made there too.
    return text_in(c, HQHELD, {"31", "32", "97", "98", "99", "XX"});
}

}  // namespace

// A breach ends the check only when raise returns non-zero, and that value goes back to the
// caller. When it returns 0 the next rule is still tested, so one date can break several rules in
// one call.
uint32_t validate_datefhei(engine::CheckContext& c) {
    const FieldDate d(c, DATEFHEI);
    // The open-ended date 99991231 is accepted here even if yyyymmdd refuses it, and the two rules
    // below skip it.
    if (!yyyymmdd(c, DATEFHEI) && !d.open_end())
        if (uint32_t r = raise(c, 33578, "This field must contain a date in the format YYYYMMDD, or be 99991231."))
            return r;
    // The limit is written day first and is itself refused: 20080731 passes and 20080801 breaks
    // the rule. It is fixed in the code, not taken from the run's settings.
    if (!d.open_end() && d.on_or_after("01/08/2008"))
        if (uint32_t r = raise(c, 33579,
                               "If this field<>99991231 then the date in this field must be before or equal to 31st "
                               "July of the reporting period."))
            return r;
    // Both dates must be real ones. A BIRTHDTE of 99991231 is numerically later than any start
    // date and would otherwise raise this rule each time.
    if (!d.open_end() && !FieldDate(c, BIRTHDTE).open_end() && !number_before(c, BIRTHDTE, DATEFHEI))
        if (uint32_t r = raise(c, 33580,
                               "If this field<>99991231 (and BIRTHDTE<>99991231) then the date in this field must be "
                               "after the date returned in BIRTHDTE."))
            return r;
    return 0;
}

uint32_t validate_prevemp(engine::CheckContext& c) {
    if (!valid_code(c, PREVEMP))
        if (uint32_t r = raise(c, 33581, "This field must contain a valid code.")) return r;
    // This is the partner of rule 33602 on PREVHEI. PREVEMP 05 with PREVHEI 4001 breaks both, one
    // on each field, while an XXXX in PREVHEI leaves PREVEMP free to be any valid code.
    if (!text_is(c, PREVHEI, "XXXX") && !text_in(c, PREVEMP, {"01", "21"}))
        if (uint32_t r = raise(c, 33601, "If PREVHEI<>XXXX then this field must be 01 or 21.")) return r;
    return 0;
}

uint32_t validate_prevhei(engine::CheckContext& c) {
    // XXXX and 4001 are accepted whether or not the code list holds them.
    if (!valid_code(c, PREVHEI) && !text_in(c, PREVHEI, {"XXXX", "4001"}))
        if (uint32_t r = raise(
                c, 33582,
                "This field must contain a valid code or XXXX or 4001 (see coding manual for all valid entries)."))
            return r;
    if (text_in(c, PREVEMP,
                {"02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14", "15", "99", "XX"}) &&
        !text_is(c, PREVHEI, "XXXX"))
        if (uint32_t r = raise(c, 33602, "If PREVEMP = 02-15, 99 or XX then this field must be XXXX.")) return r;
    return 0;
}

uint32_t validate_hqheld(engine::CheckContext& c) {
    return code_only(c, HQHELD, 33583);
}

uint32_t validate_accdis1(engine::CheckContext& c) {
    if (!subject_code(c, ACCDIS1) && !text_is(c, ACCDIS1, "XXXX"))
        if (uint32_t r = raise(c, 33584, "This field must contain a valid SUBJ code or XXXX.")) return r;
    // A valid subject code passes the rule above and can still fail here, for example when HQHELD
    // is 97.
    if (no_discipline_expected(c) && !text_is(c, ACCDIS1, "XXXX"))
        if (uint32_t r = raise(c, 33585, "If HQHELD is 31,32,97,98,99 or XX then this field must be XXXX.")) return r;
    return 0;
}

uint32_t validate_accdis2(engine::CheckContext& c) {
    if (!subject_code(c, ACCDIS2) && !text_is(c, ACCDIS2, "XXXX"))
        if (uint32_t r = raise(c, 33586, "This field must contain a valid SUBJ code or XXXX.")) return r;
    // A second discipline needs a first. With HQHELD 31, ACCDIS1 XXXX and a subject code here,
    // this rule and the next are both broken.
    if (text_is(c, ACCDIS1, "XXXX") && !text_is(c, ACCDIS2, "XXXX"))
        if (uint32_t r = raise(c, 33587, "If ACCDIS1=XXXX then this field must be XXXX.")) return r;
    if (no_discipline_expected(c) && !text_is(c, ACCDIS2, "XXXX"))
        if (uint32_t r = raise(c, 33588, "If HQHELD is 31,32,97,98,99 or XX then this field must be XXXX.")) return r;
    return 0;
}

uint32_t validate_regbody(engine::CheckContext& c) {
    return code_only(c, REGBODY, 33589);
}

uint32_t validate_ablwelsh(engine::CheckContext& c) {
    const engine::RunSettings& where = c.settings();
    if (!valid_code(c, ABLWELSH))
        if (uint32_t r = raise(c, 33590, "This field must contain a valid code.")) return r;
    // The rule is off when only Wales is set, and also when no country is set.
    if ((where.england || where.scotland || where.northern_ireland) && !text_is(c, ABLWELSH, "X"))
        if (uint32_t r = raise(
                c, 33591, "If this institution is in England, Scotland or Nothern Ireland then this field must be X."))
            return r;
    return 0;
}

}  // namespace staff
