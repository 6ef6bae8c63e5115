// Writes large synthetic data files for either program: records valid
// against the shipped reference data, a chosen share of them carrying one
// deliberate breach, comma-separated or fixed-length, the same bytes for the
// same seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "staff_record.hpp"

namespace {

// Builds each record by walking the fields of the chosen record definition in order and settling
// one value per field: the fixed base value first, then a generated identifier, then the breach if
// this record drew one. The tables below supply the base and breach values, and main picks the set
// that goes with the record type. One generator, seeded once, drives both the identifiers and the
// breaches, so the number and order of its draws are part of the output: adding, dropping or
// moving a draw changes the file for a given seed.
struct FieldValue {
    const char* field;
    const char* value;
};

// One valid record per program; the staff and contract identifiers are
// generated per record.
const FieldValue kContractBase[] = {
    {"RECID", "93042"},     {"INSTID", "0011"},   {"CAMPID", "A"},    {"TERMS", "1"},       {"MOEMP", "1"},
    {"ACEMPFUN", "3"},      {"CONFTE", "100.0"},  {"TCHWLH", "X"},    {"GRADE", "08"},      {"SMPH", "2"},
    {"SOBS", "01"},         {"PSCAG", "100.0"},   {"SSOBS", "01"},    {"SPOINT", "XXX"},    {"SALREF", "0043024"},
    {"NHSCON", "X"},        {"NHSCONGR", "XX"},   {"HSPEC", "XX"},    {"HEIJOINT", "XXXX"}, {"STARTCON", "19980301"},
    {"ENDCON", "99991231"}, {"ACT1", "2A"},       {"CCENTRE1", "11"}, {"CCPROP1", "100.0"}, {"ACT2", "XX"},
    {"CCENTRE2", "XX"},     {"CCPROP2", "XXXXX"}, {"ACT3", "XX"},     {"CCENTRE3", "XX"},   {"CCPROP3", "XXXXX"},
};

// Values that break one rule each.
const FieldValue kContractBreaches[] = {
    {"INSTID", "0000"}, {"CAMPID", "0"},      {"TERMS", "9"},        {"CONFTE", "XXXXX"},
    {"SOBS", "ZZ"},     {"SPOINT", "I05"},    {"SALREF", "1000000"}, {"STARTCON", "20089999"},
    {"ENDCON", "2008"}, {"CCPROP1", "000.0"}, {"ACT2", "ZZ"},        {"HEIJOINT", "QQQQ"},
};

const FieldValue kStaffBase[] = {
    {"RECID", "93041"}, {"INSTID", "0011"},    {"BIRTHDTE", "19600313"}, {"GENDER", "1"},     {"NATION", "0372"},
    {"ETHNIC", "11"},   {"NATID1", "S"},       {"NATID2", "X"},          {"DISABLED", "1"},   {"DATEFHEI", "20020103"},
    {"PREVEMP", "02"},  {"PREVHEI", "XXXX"},   {"HQHELD", "97"},         {"ACCDIS1", "XXXX"}, {"ACCDIS2", "XXXX"},
    {"REGBODY", "00"},  {"ABLWELSH", "X"},     {"DATELEFT", "99991231"}, {"LEDEST", "XX"},    {"RESACT", "3"},
    {"UOA", "XXX"},     {"TOTSAL", "9999999"},
};

// An entry replaces the base value of the field it names, so that name must match a field of the
// definition or the record stays valid. The first entry breaks RECID by giving it the contract
// record's number.
const FieldValue kStaffBreaches[] = {
    {"RECID", "93042"}, {"INSTID", "0000"}, {"BIRTHDTE", "20200101"}, {"GENDER", "9"},
    {"NATION", "5826"}, {"ETHNIC", "ZZ"},   {"DISABLED", "Z"},        {"HQHELD", "ZZ"},
};

// The pointers are borrowed, not owned. breach_count must not be zero, since it becomes the
// divisor when a breach is drawn.
struct Program {
    const engine::RecordDef* def;
    const FieldValue* base;
    size_t base_count;
    const FieldValue* breaches;
    size_t breach_count;
};

// Deterministic 64-bit generator (splitmix64).
struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1; n must not be zero.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// A staff identifier: two digits, 00 and two digits, six digits, check digit.
void make_staffid(Rng& rng, char out[14]) {
    static const int weights[12] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3, 7, 9};
    for (int i = 0; i < 12; ++i) out[i] = static_cast<char>('0' + rng.below(10));
    // These two positions were drawn as well and are overwritten here, so an identifier always
    // spends twelve draws.
    out[2] = out[3] = '0';
    if (out[0] == '0' && out[1] == '0') out[1] = '7';  // never all zeros
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (out[i] - '0') * weights[i];
    int r = sum % 10;
    // The check digit lifts the weighted sum to a multiple of ten: 120034567890 sums to 205, r is
    // 5 and the digit is 5. A remainder of 0 needs its own case, because 10 - 0 is not a single
    // digit.
    out[12] = static_cast<char>(r == 0 ? '0' : '0' + (10 - r));
    out[13] = '\0';
}

// Returns null for a field the table does not name; the caller then writes it empty unless it is
// generated or breached.
const char* lookup(const FieldValue* values, size_t count, const char* field) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(values[i].field, field) == 0) return values[i].value;
    return nullptr;
}

int usage() {
    std::fprintf(stderr,
                 "usage: datagen <93042|93041> <records> <output> [--breach-percent P] [--fixed] [--seed S]\n"
                 "Writes synthetic records valid against the shipped reference data; P percent of\n"
                 "them (default 0) carry one breach. Comma-separated unless --fixed.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    Program contract{&contract::record(), kContractBase, std::size(kContractBase), kContractBreaches,
                     std::size(kContractBreaches)};
    Program staff{&staff::record(), kStaffBase, std::size(kStaffBase), kStaffBreaches, std::size(kStaffBreaches)};
    const Program* program = nullptr;
    if (std::strcmp(argv[1], "93042") == 0)
        program = &contract;
    else if (std::strcmp(argv[1], "93041") == 0)
        program = &staff;
    else
        return usage();
    char* end = nullptr;
    unsigned long long records = std::strtoull(argv[2], &end, 10);
    // Trailing text, as in 10x, leaves end on the x and is refused.
    if (*end != '\0') return usage();
    double breach_percent = 0;
    bool fixed = false;
    uint64_t seed = 1;
    // An option that takes a value but comes last fails its i + 1 test and falls through to the
    // usage text.
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixed") == 0)
            fixed = true;
        else if (std::strcmp(argv[i], "--breach-percent") == 0 && i + 1 < argc)
            breach_percent = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else
            return usage();
    }
    // Opening truncates an existing file, so it waits until every argument has been accepted.
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) {
        std::fprintf(stderr, "datagen: cannot create %s\n", argv[3]);
        return 1;
    }
    // The stream uses this buffer until fclose, so it must outlive every write; static also keeps
    // the megabyte off the stack.
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

    const engine::RecordDef& def = *program->def;
    Rng rng{seed};
    // Percent becomes parts per million, rounded: 2.5 gives 25000. At 100 it is 1000000, above
    // every possible draw, so each record is breached.
    const uint32_t breach_per_million = static_cast<uint32_t>(breach_percent * 10000.0 + 0.5);
    std::string line;
    for (unsigned long long n = 0; n < records; ++n) {
        char staffid[14];
        make_staffid(rng, staffid);
        char contid[24];
        std::snprintf(contid, sizeof contid, "C%llu", n + 1);
        const FieldValue* breach = nullptr;
        // The first draw happens for every record, even at 0 percent; the second only for a
        // breached one, so changing the percentage also shifts the identifiers that follow.
        if (rng.below(1000000) < breach_per_million)
            breach = &program->breaches[rng.below(static_cast<uint32_t>(program->breach_count))];
        line.clear();
        for (uint32_t f = 0; f < def.field_count; ++f) {
            const char* name = def.fields[f].name;
            const char* value = lookup(program->base, program->base_count, name);
            if (std::strcmp(name, "STAFFID") == 0) value = staffid;
            if (std::strcmp(name, "CONTID") == 0) value = contid;
            // Comes after the base and generated values so that the breach wins.
            if (breach && std::strcmp(breach->field, name) == 0) value = breach->value;
            if (!value) value = "";
            if (fixed) {
                std::string v(value);
                // Pads with spaces or cuts to the defined length, which keeps all fixed records
                // equally long: "A" in a field of length 3 becomes A and two spaces.
                v.resize(static_cast<size_t>(def.fields[f].length), ' ');
                line += v;
            } else {
                // Values go out unquoted, so a table value must not contain a comma.
                if (f) line += ',';
                line += value;
            }
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "datagen: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
