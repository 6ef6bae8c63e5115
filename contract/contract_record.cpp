// The contract record: its field table, rule catalogue and file names.
#include "contract_record.hpp"

#include "checks.hpp"
#include "contract_validators.hpp"

namespace contract {
namespace {

using engine::FLD;
using engine::kText;
using engine::kUntypedText;
using engine::RULE;

// clang-format off
constexpr FLD kFields[] = {
    { 1, "RECID",    kText,  5,   0, 1, validate_recid,    engine::default_condition},
    { 2, "INSTID",   kText,  4,   5, 1, validate_instid,   engine::default_condition},
    { 3, "CAMPID",   kText,  1,   9, 1, validate_campid,   engine::default_condition},
    { 4, "STAFFID",  kText, 13,  10, 1, validate_staffid,  engine::default_condition},
    { 5, "CONTID",   kText, 20,  23, 1, validate_contid,   engine::default_condition},
    { 6, "TERMS",    kText,  1,  43, 1, validate_terms,    engine::default_condition},
    { 7, "MOEMP",    kText,  1,  44, 1, validate_moemp,    engine::default_condition},
    { 8, "ACEMPFUN", kText,  1,  45, 1, validate_acempfun, engine::default_condition},
    { 9, "CONFTE",   kUntypedText,  5,  46, 1, validate_confte,   engine::default_condition},
    {10, "TCHWLH",   kText,  1,  51, 1, validate_tchwlh,   engine::default_condition},
    {11, "GRADE",    kText,  2,  52, 1, validate_grade,    engine::default_condition},
    {12, "SMPH",     kText,  1,  54, 1, validate_smph,     engine::default_condition},
    {13, "SOBS",     kText,  2,  55, 1, validate_sobs,     engine::default_condition},
    {14, "PSCAG",    kText,  5,  57, 1, validate_pscag,    engine::default_condition},
    {15, "SSOBS",    kText,  2,  62, 1, validate_ssobs,    engine::default_condition},
    {16, "SPOINT",   kText,  3,  64, 1, validate_spoint,   engine::default_condition},
    {17, "SALREF",   kText,  7,  67, 1, validate_salref,   engine::default_condition},
    {18, "NHSCON",   kText,  1,  74, 1, validate_nhscon,   engine::default_condition},
    {19, "NHSCONGR", kText,  2,  75, 1, validate_nhscongr, engine::default_condition},
    {20, "HSPEC",    kText,  2,  77, 1, validate_hspec,    engine::default_condition},
    {21, "HEIJOINT", kText,  4,  79, 1, validate_heijoint, engine::default_condition},
    {22, "STARTCON", kText,  8,  83, 1, validate_startcon, engine::default_condition},
    {23, "ENDCON",   kText,  8,  91, 1, validate_endcon,   engine::default_condition},
    {24, "ACT1",     kText,  2,  99, 1, validate_act1,     engine::default_condition},
    {25, "CCENTRE1", kUntypedText,  2, 101, 1, validate_ccentre1, engine::default_condition},
    {26, "CCPROP1",  kUntypedText,  5, 103, 1, validate_ccprop1,  engine::default_condition},
    {27, "ACT2",     kText,  2, 108, 1, validate_act2,     engine::default_condition},
    {28, "CCENTRE2", kText,  2, 110, 1, validate_ccentre2, engine::default_condition},
    {29, "CCPROP2",  kText,  5, 112, 1, validate_ccprop2,  engine::default_condition},
    {30, "ACT3",     kText,  2, 117, 1, validate_act3,     engine::default_condition},
    {31, "CCENTRE3", kText,  2, 119, 1, validate_ccentre3, engine::default_condition},
    {32, "CCPROP3",  kText,  5, 121, 1, validate_ccprop3,  engine::default_condition},
};

// The Field enum and the table must agree row for row.
static_assert(sizeof kFields / sizeof kFields[0] == 32);
static_assert(engine::field_row_is(kFields, RECID, "RECID") &&
              engine::field_row_is(kFields, INSTID, "INSTID") &&
              engine::field_row_is(kFields, CAMPID, "CAMPID") &&
              engine::field_row_is(kFields, STAFFID, "STAFFID") &&
              engine::field_row_is(kFields, CONTID, "CONTID") &&
              engine::field_row_is(kFields, TERMS, "TERMS") &&
              engine::field_row_is(kFields, MOEMP, "MOEMP") &&
              engine::field_row_is(kFields, ACEMPFUN, "ACEMPFUN") &&
              engine::field_row_is(kFields, CONFTE, "CONFTE") &&
              engine::field_row_is(kFields, TCHWLH, "TCHWLH") &&
              engine::field_row_is(kFields, GRADE, "GRADE") &&
              engine::field_row_is(kFields, SMPH, "SMPH") &&
              engine::field_row_is(kFields, SOBS, "SOBS") &&
              engine::field_row_is(kFields, PSCAG, "PSCAG") &&
              engine::field_row_is(kFields, SSOBS, "SSOBS") &&
              engine::field_row_is(kFields, SPOINT, "SPOINT") &&
              engine::field_row_is(kFields, SALREF, "SALREF") &&
              engine::field_row_is(kFields, NHSCON, "NHSCON") &&
              engine::field_row_is(kFields, NHSCONGR, "NHSCONGR") &&
              engine::field_row_is(kFields, HSPEC, "HSPEC") &&
              engine::field_row_is(kFields, HEIJOINT, "HEIJOINT") &&
              engine::field_row_is(kFields, STARTCON, "STARTCON") &&
              engine::field_row_is(kFields, ENDCON, "ENDCON") &&
              engine::field_row_is(kFields, ACT1, "ACT1") &&
              engine::field_row_is(kFields, CCENTRE1, "CCENTRE1") &&
              engine::field_row_is(kFields, CCPROP1, "CCPROP1") &&
              engine::field_row_is(kFields, ACT2, "ACT2") &&
              engine::field_row_is(kFields, CCENTRE2, "CCENTRE2") &&
              engine::field_row_is(kFields, CCPROP2, "CCPROP2") &&
              engine::field_row_is(kFields, ACT3, "ACT3") &&
              engine::field_row_is(kFields, CCENTRE3, "CCENTRE3") &&
              engine::field_row_is(kFields, CCPROP3, "CCPROP3"));

constexpr RULE kRules[] = {
    { 1, 31618, 99}, { 1, 31545, 99}, { 1, 31544, 99}, { 1, 31543, 99},
    { 2, 31546, 99},
    { 3, 31547, 99}, { 3, 33611, 99},
    { 4, 33609, 99}, { 4, 31549, 99}, { 4, 31552, 99}, { 4, 31548, 99}, { 4, 31551, 99}, { 4, 31550, 99},
    { 5, 31553, 99}, { 5, 31620, 99},
    { 6, 33612, 99}, { 6, 31555, 99}, { 6, 31554, 99},
    { 7, 31557, 99}, { 7, 31556, 99},
    { 8, 31558, 99}, { 8, 31614, 99}, { 8, 31559, 99},
    { 9, 31563, 99}, { 9, 31562, 99}, { 9, 31561, 99}, { 9, 31560, 99},
    {10, 31566, 99}, {10, 31565, 99}, {10, 31564, 99}, {10, 31615, 99},
    {11, 31567, 99}, {11, 31568, 99}, {11, 31608, 99},
    {12, 31569, 99}, {12, 31616, 99}, {12, 31609, 99},
    {13, 31570, 99}, {13, 31610, 99},
    {14, 31571, 99}, {14, 31573, 99}, {14, 31572, 99}, {14, 31611, 99},
    {15, 31612, 99}, {15, 31574, 99}, {15, 31575, 99},
    {16, 31617, 99}, {16, 33613,  9}, {16, 31576, 99},
    {17, 31623, 99}, {17, 31624,  9}, {17, 31579, 99}, {17, 31578, 99}, {17, 31577, 99},
    {18, 31581, 99}, {18, 31580, 99},
    {19, 31583, 99}, {19, 31582, 99},
    {20, 31585, 99}, {20, 31584, 99},
    {21, 31586, 99},
    {22, 31588, 99}, {22, 31621, 99}, {22, 31625, 99}, {22, 31587, 99},
    {23, 31589, 99}, {23, 31590, 99}, {23, 31613, 99}, {23, 31622, 99},
    {24, 31591, 99},
    {25, 31592, 99},
    {26, 31593, 99}, {26, 31619, 99},
    {27, 31594, 99},
    {28, 31595, 99}, {28, 31596, 99}, {28, 31597, 99},
    {29, 31599, 99}, {29, 31600, 99}, {29, 31598, 99},
    {30, 31601, 99},
    {31, 31604, 99}, {31, 31603, 99}, {31, 31602, 99},
    {32, 31605, 99}, {32, 31606, 99}, {32, 31607, 99},
};
// clang-format on

const engine::RecordDef kRecord = {
    "93042",
    42,
    kFields,
    sizeof kFields / sizeof kFields[0],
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
};

}  // namespace

const engine::RecordDef& record() {
    return kRecord;
}

}  // namespace contract
