// The staff record: its field table, rule catalogue and file names, and the
// one place its validators are compiled.
#include "staff_record.hpp"

#include "history_validators.hpp"
#include "identity_validators.hpp"
#include "leaving_validators.hpp"
#include "personal_validators.hpp"
#include "staff_fields.hpp"

namespace staff {
namespace {

using engine::rule_on;

constexpr engine::FieldListing kListing[] = {STAFF_FIELDS(ENGINE_FIELD_LISTING)};
constexpr auto kFields = engine::field_table(kListing);

ENGINE_PASS_TEST(STAFF_FIELDS)

// Grouped by field; within a field the order is the summary's, not the check
// order. Every staff rule is an error.
// clang-format off
constexpr engine::RULE kRules[] = {
    rule_on(RECID, 33603),
    rule_on(INSTID, 33604),
    rule_on(STAFFID, 33607), rule_on(STAFFID, 33606), rule_on(STAFFID, 33605), rule_on(STAFFID, 33559), rule_on(STAFFID, 33610), rule_on(STAFFID, 33560),
    rule_on(BIRTHDTE, 33562), rule_on(BIRTHDTE, 33563), rule_on(BIRTHDTE, 33564),
    rule_on(GENDER, 33565),
    rule_on(NATION, 33566),
    rule_on(ETHNIC, 33568), rule_on(ETHNIC, 33569), rule_on(ETHNIC, 33567),
    rule_on(NATID1, 33570), rule_on(NATID1, 33571), rule_on(NATID1, 33572), rule_on(NATID1, 33573),
    rule_on(NATID2, 33575), rule_on(NATID2, 33576), rule_on(NATID2, 33574),
    rule_on(DISABLED, 33577),
    rule_on(DATEFHEI, 33580), rule_on(DATEFHEI, 33579), rule_on(DATEFHEI, 33578),
    rule_on(PREVEMP, 33581), rule_on(PREVEMP, 33601),
    rule_on(PREVHEI, 33602), rule_on(PREVHEI, 33582),
    rule_on(HQHELD, 33583),
    rule_on(ACCDIS1, 33585), rule_on(ACCDIS1, 33584),
    rule_on(ACCDIS2, 33586), rule_on(ACCDIS2, 33587), rule_on(ACCDIS2, 33588),
    rule_on(REGBODY, 33589),
    rule_on(ABLWELSH, 33590), rule_on(ABLWELSH, 33591),
    rule_on(DATELEFT, 33592), rule_on(DATELEFT, 33595), rule_on(DATELEFT, 33593), rule_on(DATELEFT, 33594),
    rule_on(LEDEST, 33596),
    rule_on(RESACT, 33597),
    rule_on(UOA, 33598), rule_on(UOA, 33599),
    rule_on(TOTSAL, 33600),
};
// clang-format on

const engine::RecordDef kRecord = {
    "93041",
    41,
    kFields.data(),
    kFields.size(),
    STAFFID,
    kRules,
    sizeof kRules / sizeof kRules[0],
    "93041va.csv",
    "93041.err",
    "93041.bin",
    "93041rl.csv",
    "1.4",
    "2008-08-11 09:49:33",
    engine::kNoField,
    "93141.err",
    pass_test,
};

}  // namespace

const engine::RecordDef& record() {
    return kRecord;
}

}  // namespace staff
