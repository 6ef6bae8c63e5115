// DATEFHEI to ABLWELSH: career history, qualifications, professional body and
// Welsh.
#pragma once

#include "staff_checks.hpp"

namespace staff {
// Highest qualifications after which no academic discipline is returned.
template <class Check>
bool no_discipline_expected(Check& c) {
    // The codes must match the wording of rules 33585 and 33588, which both depend on this test.
    return is_any(c, HQHELD, "31", "32", "97", "98", "99", "XX");
}

// The unnamed of<DATEFHEI> parameter is never read. It only lets the compiler pick this overload
// for the field, so a field's checks are found by type and not by function name.
template <class Check>
uint32_t validate(Check& c, of<DATEFHEI>) {
    const FieldDate d(c, DATEFHEI);
    // The date already held in d is handed to yyyymmdd, so d has to be built first. An open-ended
    // date is excused from the format rule.
    if (!yyyymmdd(c, DATEFHEI, d) && !d.open_end())
        if (uint32_t r = c.raise_rule(33578, "This field must contain a date in the format YYYYMMDD, or be 99991231."))
            return r;
    // The first day after the period is the limit, so 31 July 2008 is still accepted. The
    // open-ended date lies far beyond it and needs the exemption.
    if (!d.open_end() && d.on_or_after("01/08/2008"))
        if (uint32_t r = c.raise_rule(33579,
                               "If this field<>99991231 then the date in this field must be before or equal to 31st "
                               "July of the reporting period."))
            return r;
    // The order of the fields matters: the rule holds when BIRTHDTE comes before DATEFHEI. Born
    // 19700101 and started 19950901 passes, and the same two dates swapped would break it.
    if (!d.open_end() && !FieldDate(c, BIRTHDTE).open_end() && !number_before(c, BIRTHDTE, DATEFHEI))
        if (uint32_t r = c.raise_rule(33580,
                               "If this field<>99991231 (and BIRTHDTE<>99991231) then the date in this field must be "
                               "after the date returned in BIRTHDTE."))
            return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<PREVEMP>) {
    if (!valid_code(c, PREVEMP))
        if (uint32_t r = c.raise_rule(33581, "This field must contain a valid code.")) return r;
    // Any PREVHEI other than XXXX triggers this, even one that rule 33582 refuses, since only the
    // text XXXX is looked for.
    if (!is(c, PREVHEI, "XXXX") && !is_any(c, PREVEMP, "01", "21"))
        if (uint32_t r = c.raise_rule(33601, "If PREVHEI<>XXXX then this field must be 01 or 21.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<PREVHEI>) {
    if (!valid_code(c, PREVHEI) && !is_any(c, PREVHEI, "XXXX", "4001"))
        if (uint32_t r = c.raise_rule(33582,
                "This field must contain a valid code or XXXX or 4001 (see coding manual for all valid entries)."))
            return r;
    // The codes are matched one by one as text. PREVEMP 01 or 21 is not among them, so those two
    // leave PREVHEI open to a real institution or XXXX.
    if (is_any(c, PREVEMP, "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13", "14", "15", "99",
               "XX") &&
        !is(c, PREVHEI, "XXXX"))
        if (uint32_t r = c.raise_rule(33602, "If PREVEMP = 02-15, 99 or XX then this field must be XXXX.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<HQHELD>) {
    return code_only(c, HQHELD, 33583);
}

template <class Check>
uint32_t validate(Check& c, of<ACCDIS1>) {
    // The lookup is by subject_code, not valid_code as for most coded fields here, so XXXX has to
    // be let in by a test of its own.
    if (!subject_code(c, ACCDIS1) && !is(c, ACCDIS1, "XXXX"))
        if (uint32_t r = c.raise_rule(33584, "This field must contain a valid SUBJ code or XXXX.")) return r;
    if (no_discipline_expected(c) && !is(c, ACCDIS1, "XXXX"))
        if (uint32_t r = c.raise_rule(33585, "If HQHELD is 31,32,97,98,99 or XX then this field must be XXXX.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<ACCDIS2>) {
    if (!subject_code(c, ACCDIS2) && !is(c, ACCDIS2, "XXXX"))
        if (uint32_t r = c.raise_rule(33586, "This field must contain a valid SUBJ code or XXXX.")) return r;
    // This looks only at ACCDIS1. The HQHELD rule below is separate and can fail even when ACCDIS1
    // holds a subject code.
    if (is(c, ACCDIS1, "XXXX") && !is(c, ACCDIS2, "XXXX"))
        if (uint32_t r = c.raise_rule(33587, "If ACCDIS1=XXXX then this field must be XXXX.")) return r;
    // With HQHELD 98 and subject codes in both discipline fields, rule 33585 is raised for ACCDIS1
    // and this one for ACCDIS2.
    if (no_discipline_expected(c) && !is(c, ACCDIS2, "XXXX"))
        if (uint32_t r = c.raise_rule(33588, "If HQHELD is 31,32,97,98,99 or XX then this field must be XXXX.")) return r;
    return 0;
}

template <class Check>
uint32_t validate(Check& c, of<REGBODY>) {
    return code_only(c, REGBODY, 33589);
}

template <class Check>
uint32_t validate(Check& c, of<ABLWELSH>) {
    const engine::Countries where = c.country();
    if (!valid_code(c, ABLWELSH))
        if (uint32_t r = c.raise_rule(33590, "This field must contain a valid code.")) return r;
    // One of the three flags is enough to require X, whatever the Wales flag says.
    if ((where.england || where.scotland || where.northern_ireland) && !is(c, ABLWELSH, "X"))
        if (uint32_t r = c.raise_rule(33591, "If this institution is in England, Scotland or Nothern Ireland then this field must be X."))
            return r;
    return 0;
}

}  // namespace staff
