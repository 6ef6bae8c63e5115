// The contract record: its field table, rule catalogue and file names, and
// the one place its validators are compiled.
#include "contract_record.hpp"

#include "activity.hpp"
#include "contract_fields.hpp"
#include "dates.hpp"
#include "identity.hpp"
#include "pay.hpp"
#include "terms.hpp"

namespace contract {
namespace {

using engine::kWarning;
using engine::rule_on;

// Expands the field list into one entry per field, in the same order as the Field enum, so an enum
// value such as STAFFID is also the row index in this table. Both come from CONTRACT_FIELDS, which
// keeps them in step when a field is added or moved.
constexpr engine::FieldListing kListing[] = {CONTRACT_FIELDS(ENGINE_FIELD_LISTING)};
// Numbers and columns follow from the order and widths of the listing: RECID, INSTID and CAMPID
// take 5, 4 and 1 characters, so ten come before STAFFID. A changed width therefore moves the
// columns of the fields after it. kRecord keeps a pointer into this table, so it has to last as
// long as the record does.
constexpr auto kFields = engine::field_table(kListing);

// Supplies the pass_test that kRecord names as its last member, made from the same field list. It
// has to stand below the headers that define the validators and above kRecord.
ENGINE_PASS_TEST(CONTRACT_FIELDS)

// Grouped by field; within a field the order is the summary's, not the check order.
// clang-format off
constexpr engine::RULE kRules[] = {
    rule_on(RECID, 31618), rule_on(RECID, 31545), rule_on(RECID, 31544), rule_on(RECID, 31543),
    rule_on(INSTID, 31546),
    rule_on(CAMPID, 31547), rule_on(CAMPID, 33611),
    rule_on(STAFFID, 33609), rule_on(STAFFID, 31549), rule_on(STAFFID, 31552), rule_on(STAFFID, 31548), rule_on(STAFFID, 31551), rule_on(STAFFID, 31550),
    rule_on(CONTID, 31553), rule_on(CONTID, 31620),
    rule_on(TERMS, 33612), rule_on(TERMS, 31555), rule_on(TERMS, 31554),
    rule_on(MOEMP, 31557), rule_on(MOEMP, 31556),
    rule_on(ACEMPFUN, 31558), rule_on(ACEMPFUN, 31614), rule_on(ACEMPFUN, 31559),
    rule_on(CONFTE, 31563), rule_on(CONFTE, 31562), rule_on(CONFTE, 31561), rule_on(CONFTE, 31560),
    rule_on(TCHWLH, 31566), rule_on(TCHWLH, 31565), rule_on(TCHWLH, 31564), rule_on(TCHWLH, 31615),
    rule_on(GRADE, 31567), rule_on(GRADE, 31568), rule_on(GRADE, 31608),
    rule_on(SMPH, 31569), rule_on(SMPH, 31616), rule_on(SMPH, 31609),
    rule_on(SOBS, 31570), rule_on(SOBS, 31610),
    rule_on(PSCAG, 31571), rule_on(PSCAG, 31573), rule_on(PSCAG, 31572), rule_on(PSCAG, 31611),
    rule_on(SSOBS, 31612), rule_on(SSOBS, 31574), rule_on(SSOBS, 31575),
    rule_on(SPOINT, 31617), rule_on(SPOINT, 33613, kWarning), rule_on(SPOINT, 31576),
    rule_on(SALREF, 31623), rule_on(SALREF, 31624, kWarning), rule_on(SALREF, 31579), rule_on(SALREF, 31578), rule_on(SALREF, 31577),
    rule_on(NHSCON, 31581), rule_on(NHSCON, 31580),
    rule_on(NHSCONGR, 31583), rule_on(NHSCONGR, 31582),
    rule_on(HSPEC, 31585), rule_on(HSPEC, 31584),
    rule_on(HEIJOINT, 31586),
    rule_on(STARTCON, 31588), rule_on(STARTCON, 31621), rule_on(STARTCON, 31625), rule_on(STARTCON, 31587),
    rule_on(ENDCON, 31589), rule_on(ENDCON, 31590), rule_on(ENDCON, 31613), rule_on(ENDCON, 31622),
    rule_on(ACT1, 31591),
    rule_on(CCENTRE1, 31592),
    rule_on(CCPROP1, 31593), rule_on(CCPROP1, 31619),
    rule_on(ACT2, 31594),
    rule_on(CCENTRE2, 31595), rule_on(CCENTRE2, 31596), rule_on(CCENTRE2, 31597),
    rule_on(CCPROP2, 31599), rule_on(CCPROP2, 31600), rule_on(CCPROP2, 31598),
    rule_on(ACT3, 31601),
    rule_on(CCENTRE3, 31604), rule_on(CCENTRE3, 31603), rule_on(CCENTRE3, 31602),
    rule_on(CCPROP3, 31605), rule_on(CCPROP3, 31606), rule_on(CCPROP3, 31607),
};
// clang-format on

const engine::RecordDef kRecord = {
    "93042",
    42,
    kFields.data(),
    kFields.size(),
    STAFFID,
    kRules,
    sizeof kRules / sizeof kRules[0],
    "93042va.csv",
    "93042.err",
    "93042.bin",
    "93042rl.csv",
    "1.3",
    "2008-07-31 16:38:15",
    CONTID,
    "93142.err",
    pass_test,
};

}  // namespace

// kRecord is local to this file, so other code reaches it through this function. It is a constant
// with static storage: the reference stays valid for the whole run, and the caller neither owns
// nor frees it.
const engine::RecordDef& record() {
    return kRecord;
}

}  // namespace contract
