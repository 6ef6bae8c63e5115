// The staff record: its field table, rule catalogue and file names.
#include "staff_record.hpp"
#include "staff_validators.hpp"

namespace staff {
namespace {

using engine::FLD;
using engine::RULE;

// clang-format off
const FLD kFields[] = {
    { 1, "RECID",    1,  5,  0, 1, validate_recid,    engine::default_condition, 0, 0, nullptr, 0},
    { 2, "INSTID",   1,  4,  5, 1, validate_instid,   engine::default_condition, 0, 0, nullptr, 0},
    { 3, "STAFFID",  1, 13,  9, 1, validate_staffid,  engine::default_condition, 0, 0, nullptr, 0},
    { 4, "BIRTHDTE", 1,  8, 22, 1, validate_birthdte, engine::default_condition, 0, 0, nullptr, 0},
    { 5, "GENDER",   1,  1, 30, 1, validate_gender,   engine::default_condition, 0, 0, nullptr, 0},
    { 6, "NATION",   1,  4, 31, 1, validate_nation,   engine::default_condition, 0, 0, nullptr, 0},
    { 7, "ETHNIC",   0,  2, 35, 1, validate_ethnic,   engine::default_condition, 0, 0, nullptr, 0},
    { 8, "NATID1",   1,  1, 37, 1, validate_natid1,   engine::default_condition, 0, 0, nullptr, 0},
    { 9, "NATID2",   1,  1, 38, 1, validate_natid2,   engine::default_condition, 0, 0, nullptr, 0},
    {10, "DISABLED", 1,  1, 39, 1, validate_disabled, engine::default_condition, 0, 0, nullptr, 0},
    {11, "DATEFHEI", 1,  8, 40, 1, validate_datefhei, engine::default_condition, 0, 0, nullptr, 0},
    {12, "PREVEMP",  1,  2, 48, 1, validate_prevemp,  engine::default_condition, 0, 0, nullptr, 0},
    {13, "PREVHEI",  1,  4, 50, 1, validate_prevhei,  engine::default_condition, 0, 0, nullptr, 0},
    {14, "HQHELD",   1,  2, 54, 1, validate_hqheld,   engine::default_condition, 0, 0, nullptr, 0},
    {15, "ACCDIS1",  1,  4, 56, 1, validate_accdis1,  engine::default_condition, 0, 0, nullptr, 0},
    {16, "ACCDIS2",  1,  4, 60, 1, validate_accdis2,  engine::default_condition, 0, 0, nullptr, 0},
    {17, "REGBODY",  1,  2, 64, 1, validate_regbody,  engine::default_condition, 0, 0, nullptr, 0},
    {18, "ABLWELSH", 1,  1, 66, 1, validate_ablwelsh, engine::default_condition, 0, 0, nullptr, 0},
    {19, "DATELEFT", 1,  8, 67, 1, validate_dateleft, engine::default_condition, 0, 0, nullptr, 0},
    {20, "LEDEST",   1,  2, 75, 1, validate_ledest,   engine::default_condition, 0, 0, nullptr, 0},
    {21, "RESACT",   1,  1, 77, 1, validate_resact,   engine::default_condition, 0, 0, nullptr, 0},
    {22, "UOA",      1,  3, 78, 1, validate_uoa,      engine::default_condition, 0, 0, nullptr, 0},
    {23, "TOTSAL",   1,  7, 81, 1, validate_totsal,   engine::default_condition, 0, 0, nullptr, 0},
};

// Grouped by field; within a field the order is the summary's, not the check order.
const RULE kRules[] = {
    { 1, 33603, 99, 0},
    { 2, 33604, 99, 0},
    { 3, 33607, 99, 0}, { 3, 33606, 99, 0}, { 3, 33605, 99, 0}, { 3, 33559, 99, 0}, { 3, 33610, 99, 0}, { 3, 33560, 99, 0},
    { 4, 33562, 99, 0}, { 4, 33563, 99, 0}, { 4, 33564, 99, 0},
    { 5, 33565, 99, 0},
    { 6, 33566, 99, 0},
    { 7, 33568, 99, 0}, { 7, 33569, 99, 0}, { 7, 33567, 99, 0},
    { 8, 33570, 99, 0}, { 8, 33571, 99, 0}, { 8, 33572, 99, 0}, { 8, 33573, 99, 0},
    { 9, 33575, 99, 0}, { 9, 33576, 99, 0}, { 9, 33574, 99, 0},
    {10, 33577, 99, 0},
    {11, 33580, 99, 0}, {11, 33579, 99, 0}, {11, 33578, 99, 0},
    {12, 33581, 99, 0}, {12, 33601, 99, 0},
    {13, 33602, 99, 0}, {13, 33582, 99, 0},
    {14, 33583, 99, 0},
    {15, 33585, 99, 0}, {15, 33584, 99, 0},
    {16, 33586, 99, 0}, {16, 33587, 99, 0}, {16, 33588, 99, 0},
    {17, 33589, 99, 0},
    {18, 33590, 99, 0}, {18, 33591, 99, 0},
    {19, 33592, 99, 0}, {19, 33595, 99, 0}, {19, 33593, 99, 0}, {19, 33594, 99, 0},
    {20, 33596, 99, 0},
    {21, 33597, 99, 0},
    {22, 33598, 99, 0}, {22, 33599, 99, 0},
    {23, 33600, 99, 0},
};
// clang-format on

const engine::RecordDef kRecord = {
    "93041", 41, kFields, sizeof kFields / sizeof kFields[0], 2, kRules, sizeof kRules / sizeof kRules[0],
    "93041va.csv", "93041.err", "93041.bin", "93041rl.csv", "1.4", "2008-08-11 09:49:33",
};

}  // namespace

const engine::RecordDef& record() { return kRecord; }

}  // namespace staff
