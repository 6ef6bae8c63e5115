// The contract record: its field table, rule catalogue and file names.
#include "contract_record.hpp"
#include "contract_validators.hpp"

namespace contract {
namespace {

using engine::FLD;
using engine::RULE;

// clang-format off
const FLD kFields[] = {
    { 1, "RECID",    1,  5,   0, 1, validate_recid,    engine::default_condition, 0, 0, nullptr, 0},
    { 2, "INSTID",   1,  4,   5, 1, validate_instid,   engine::default_condition, 0, 0, nullptr, 0},
    { 3, "CAMPID",   1,  1,   9, 1, validate_campid,   engine::default_condition, 0, 0, nullptr, 0},
    { 4, "STAFFID",  1, 13,  10, 1, validate_staffid,  engine::default_condition, 0, 0, nullptr, 0},
    { 5, "CONTID",   1, 20,  23, 1, validate_contid,   engine::default_condition, 0, 0, nullptr, 0},
    { 6, "TERMS",    1,  1,  43, 1, validate_terms,    engine::default_condition, 0, 0, nullptr, 0},
    { 7, "MOEMP",    1,  1,  44, 1, validate_moemp,    engine::default_condition, 0, 0, nullptr, 0},
    { 8, "ACEMPFUN", 1,  1,  45, 1, validate_acempfun, engine::default_condition, 0, 0, nullptr, 0},
    { 9, "CONFTE",   0,  5,  46, 1, validate_confte,   engine::default_condition, 0, 0, nullptr, 0},
    {10, "TCHWLH",   1,  1,  51, 1, validate_tchwlh,   engine::default_condition, 0, 0, nullptr, 0},
    {11, "GRADE",    1,  2,  52, 1, validate_grade,    engine::default_condition, 0, 0, nullptr, 0},
    {12, "SMPH",     1,  1,  54, 1, validate_smph,     engine::default_condition, 0, 0, nullptr, 0},
    {13, "SOBS",     1,  2,  55, 1, validate_sobs,     engine::default_condition, 0, 0, nullptr, 0},
    {14, "PSCAG",    1,  5,  57, 1, validate_pscag,    engine::default_condition, 0, 0, nullptr, 0},
    {15, "SSOBS",    1,  2,  62, 1, validate_ssobs,    engine::default_condition, 0, 0, nullptr, 0},
    {16, "SPOINT",   1,  3,  64, 1, validate_spoint,   engine::default_condition, 0, 0, nullptr, 0},
    {17, "SALREF",   1,  7,  67, 1, validate_salref,   engine::default_condition, 0, 0, nullptr, 0},
    {18, "NHSCON",   1,  1,  74, 1, validate_nhscon,   engine::default_condition, 0, 0, nullptr, 0},
    {19, "NHSCONGR", 1,  2,  75, 1, validate_nhscongr, engine::default_condition, 0, 0, nullptr, 0},
    {20, "HSPEC",    1,  2,  77, 1, validate_hspec,    engine::default_condition, 0, 0, nullptr, 0},
    {21, "HEIJOINT", 1,  4,  79, 1, validate_heijoint, engine::default_condition, 0, 0, nullptr, 0},
    {22, "STARTCON", 1,  8,  83, 1, validate_startcon, engine::default_condition, 0, 0, nullptr, 0},
    {23, "ENDCON",   1,  8,  91, 1, validate_endcon,   engine::default_condition, 0, 0, nullptr, 0},
    {24, "ACT1",     1,  2,  99, 1, validate_act1,     engine::default_condition, 0, 0, nullptr, 0},
    {25, "CCENTRE1", 0,  2, 101, 1, validate_ccentre1, engine::default_condition, 0, 0, nullptr, 0},
    {26, "CCPROP1",  0,  5, 103, 1, validate_ccprop1,  engine::default_condition, 0, 0, nullptr, 0},
    {27, "ACT2",     1,  2, 108, 1, validate_act2,     engine::default_condition, 0, 0, nullptr, 0},
    {28, "CCENTRE2", 1,  2, 110, 1, validate_ccentre2, engine::default_condition, 0, 0, nullptr, 0},
    {29, "CCPROP2",  1,  5, 112, 1, validate_ccprop2,  engine::default_condition, 0, 0, nullptr, 0},
    {30, "ACT3",     1,  2, 117, 1, validate_act3,     engine::default_condition, 0, 0, nullptr, 0},
    {31, "CCENTRE3", 1,  2, 119, 1, validate_ccentre3, engine::default_condition, 0, 0, nullptr, 0},
    {32, "CCPROP3",  1,  5, 121, 1, validate_ccprop3,  engine::default_condition, 0, 0, nullptr, 0},
};

const RULE kRules[] = {
    { 1, 31618, 99, 0}, { 1, 31545, 99, 0}, { 1, 31544, 99, 0}, { 1, 31543, 99, 0},
    { 2, 31546, 99, 0},
    { 3, 31547, 99, 0}, { 3, 33611, 99, 0},
    { 4, 33609, 99, 0}, { 4, 31549, 99, 0}, { 4, 31552, 99, 0}, { 4, 31548, 99, 0}, { 4, 31551, 99, 0}, { 4, 31550, 99, 0},
    { 5, 31553, 99, 0}, { 5, 31620, 99, 0},
    { 6, 33612, 99, 0}, { 6, 31555, 99, 0}, { 6, 31554, 99, 0},
    { 7, 31557, 99, 0}, { 7, 31556, 99, 0},
    { 8, 31558, 99, 0}, { 8, 31614, 99, 0}, { 8, 31559, 99, 0},
    { 9, 31563, 99, 0}, { 9, 31562, 99, 0}, { 9, 31561, 99, 0}, { 9, 31560, 99, 0},
    {10, 31566, 99, 0}, {10, 31565, 99, 0}, {10, 31564, 99, 0}, {10, 31615, 99, 0},
    {11, 31567, 99, 0}, {11, 31568, 99, 0}, {11, 31608, 99, 0},
    {12, 31569, 99, 0}, {12, 31616, 99, 0}, {12, 31609, 99, 0},
    {13, 31570, 99, 0}, {13, 31610, 99, 0},
    {14, 31571, 99, 0}, {14, 31573, 99, 0}, {14, 31572, 99, 0}, {14, 31611, 99, 0},
    {15, 31612, 99, 0}, {15, 31574, 99, 0}, {15, 31575, 99, 0},
    {16, 31617, 99, 0}, {16, 33613,  9, 0}, {16, 31576, 99, 0},
    {17, 31623, 99, 0}, {17, 31624,  9, 0}, {17, 31579, 99, 0}, {17, 31578, 99, 0}, {17, 31577, 99, 0},
    {18, 31581, 99, 0}, {18, 31580, 99, 0},
    {19, 31583, 99, 0}, {19, 31582, 99, 0},
    {20, 31585, 99, 0}, {20, 31584, 99, 0},
    {21, 31586, 99, 0},
    {22, 31588, 99, 0}, {22, 31621, 99, 0}, {22, 31625, 99, 0}, {22, 31587, 99, 0},
    {23, 31589, 99, 0}, {23, 31590, 99, 0}, {23, 31613, 99, 0}, {23, 31622, 99, 0},
    {24, 31591, 99, 0},
    {25, 31592, 99, 0},
    {26, 31593, 99, 0}, {26, 31619, 99, 0},
    {27, 31594, 99, 0},
    {28, 31595, 99, 0}, {28, 31596, 99, 0}, {28, 31597, 99, 0},
    {29, 31599, 99, 0}, {29, 31600, 99, 0}, {29, 31598, 99, 0},
    {30, 31601, 99, 0},
    {31, 31604, 99, 0}, {31, 31603, 99, 0}, {31, 31602, 99, 0},
    {32, 31605, 99, 0}, {32, 31606, 99, 0}, {32, 31607, 99, 0},
};
// clang-format on

const engine::RecordDef kRecord = {
    "93042", 42, kFields, sizeof kFields / sizeof kFields[0], 3, kRules, sizeof kRules / sizeof kRules[0],
    "93042va.csv", "93042.err", "93042.bin", "93042rl.csv", "1.3", "2008-07-31 16:38:15",
};

}  // namespace

const engine::RecordDef& record() { return kRecord; }

}  // namespace contract
