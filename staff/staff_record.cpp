// The staff record: its field table, rule catalogue and file names.
#include "staff_record.hpp"

#include "staff_checks.hpp"
#include "staff_validators.hpp"

namespace staff {
namespace {

using engine::FLD;
using engine::kText;
using engine::kUntypedText;
using engine::RULE;

// clang-format off
constexpr FLD kFields[] = {
    { 1, "RECID",    kText,  5,  0, 1, validate_recid,    engine::default_condition},
    { 2, "INSTID",   kText,  4,  5, 1, validate_instid,   engine::default_condition},
    { 3, "STAFFID",  kText, 13,  9, 1, validate_staffid,  engine::default_condition},
    { 4, "BIRTHDTE", kText,  8, 22, 1, validate_birthdte, engine::default_condition},
    { 5, "GENDER",   kText,  1, 30, 1, validate_gender,   engine::default_condition},
    { 6, "NATION",   kText,  4, 31, 1, validate_nation,   engine::default_condition},
    { 7, "ETHNIC",   kUntypedText,  2, 35, 1, validate_ethnic,   engine::default_condition},
    { 8, "NATID1",   kText,  1, 37, 1, validate_natid1,   engine::default_condition},
    { 9, "NATID2",   kText,  1, 38, 1, validate_natid2,   engine::default_condition},
    {10, "DISABLED", kText,  1, 39, 1, validate_disabled, engine::default_condition},
    {11, "DATEFHEI", kText,  8, 40, 1, validate_datefhei, engine::default_condition},
    {12, "PREVEMP",  kText,  2, 48, 1, validate_prevemp,  engine::default_condition},
    {13, "PREVHEI",  kText,  4, 50, 1, validate_prevhei,  engine::default_condition},
    {14, "HQHELD",   kText,  2, 54, 1, validate_hqheld,   engine::default_condition},
    {15, "ACCDIS1",  kText,  4, 56, 1, validate_accdis1,  engine::default_condition},
    {16, "ACCDIS2",  kText,  4, 60, 1, validate_accdis2,  engine::default_condition},
    {17, "REGBODY",  kText,  2, 64, 1, validate_regbody,  engine::default_condition},
    {18, "ABLWELSH", kText,  1, 66, 1, validate_ablwelsh, engine::default_condition},
    {19, "DATELEFT", kText,  8, 67, 1, validate_dateleft, engine::default_condition},
    {20, "LEDEST",   kText,  2, 75, 1, validate_ledest,   engine::default_condition},
    {21, "RESACT",   kText,  1, 77, 1, validate_resact,   engine::default_condition},
    {22, "UOA",      kText,  3, 78, 1, validate_uoa,      engine::default_condition},
    {23, "TOTSAL",   kText,  7, 81, 1, validate_totsal,   engine::default_condition},
};

// The Field enum and the table must agree row for row.
static_assert(sizeof kFields / sizeof kFields[0] == 23);
static_assert(engine::field_row_is(kFields, RECID, "RECID") &&
              engine::field_row_is(kFields, INSTID, "INSTID") &&
              engine::field_row_is(kFields, STAFFID, "STAFFID") &&
              engine::field_row_is(kFields, BIRTHDTE, "BIRTHDTE") &&
              engine::field_row_is(kFields, GENDER, "GENDER") &&
              engine::field_row_is(kFields, NATION, "NATION") &&
              engine::field_row_is(kFields, ETHNIC, "ETHNIC") &&
              engine::field_row_is(kFields, NATID1, "NATID1") &&
              engine::field_row_is(kFields, NATID2, "NATID2") &&
              engine::field_row_is(kFields, DISABLED, "DISABLED") &&
              engine::field_row_is(kFields, DATEFHEI, "DATEFHEI") &&
              engine::field_row_is(kFields, PREVEMP, "PREVEMP") &&
              engine::field_row_is(kFields, PREVHEI, "PREVHEI") &&
              engine::field_row_is(kFields, HQHELD, "HQHELD") &&
              engine::field_row_is(kFields, ACCDIS1, "ACCDIS1") &&
              engine::field_row_is(kFields, ACCDIS2, "ACCDIS2") &&
              engine::field_row_is(kFields, REGBODY, "REGBODY") &&
              engine::field_row_is(kFields, ABLWELSH, "ABLWELSH") &&
              engine::field_row_is(kFields, DATELEFT, "DATELEFT") &&
              engine::field_row_is(kFields, LEDEST, "LEDEST") &&
              engine::field_row_is(kFields, RESACT, "RESACT") &&
              engine::field_row_is(kFields, UOA, "UOA") &&
              engine::field_row_is(kFields, TOTSAL, "TOTSAL"));

// Grouped by field; within a field the order is the summary's, not the check order.
constexpr RULE kRules[] = {
    { 1, 33603, 99},
    { 2, 33604, 99},
    { 3, 33607, 99}, { 3, 33606, 99}, { 3, 33605, 99}, { 3, 33559, 99}, { 3, 33610, 99}, { 3, 33560, 99},
    { 4, 33562, 99}, { 4, 33563, 99}, { 4, 33564, 99},
    { 5, 33565, 99},
    { 6, 33566, 99},
    { 7, 33568, 99}, { 7, 33569, 99}, { 7, 33567, 99},
    { 8, 33570, 99}, { 8, 33571, 99}, { 8, 33572, 99}, { 8, 33573, 99},
    { 9, 33575, 99}, { 9, 33576, 99}, { 9, 33574, 99},
    {10, 33577, 99},
    {11, 33580, 99}, {11, 33579, 99}, {11, 33578, 99},
    {12, 33581, 99}, {12, 33601, 99},
    {13, 33602, 99}, {13, 33582, 99},
    {14, 33583, 99},
    {15, 33585, 99}, {15, 33584, 99},
    {16, 33586, 99}, {16, 33587, 99}, {16, 33588, 99},
    {17, 33589, 99},
    {18, 33590, 99}, {18, 33591, 99},
    {19, 33592, 99}, {19, 33595, 99}, {19, 33593, 99}, {19, 33594, 99},
    {20, 33596, 99},
    {21, 33597, 99},
    {22, 33598, 99}, {22, 33599, 99},
    {23, 33600, 99},
};
// clang-format on

const engine::RecordDef kRecord = {
    "93041",
    41,
    kFields,
    sizeof kFields / sizeof kFields[0],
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
};

}  // namespace

const engine::RecordDef& record() {
    return kRecord;
}

}  // namespace staff
