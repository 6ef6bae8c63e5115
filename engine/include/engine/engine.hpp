// The validation engine as the programs see it: record description, run
// settings, the check context a validator works through, field access,
// field-check primitives and the entry point.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/field_date.hpp"
#include "engine/fields.hpp"
#include "engine/fixed_date.hpp"
#include "engine/staff_identifier.hpp"
#include "engine/validator_api.hpp"

namespace engine {

class CheckContext;
struct LineContext;  // one line being validated (engine-internal)
struct CodeList;     // the loaded codes of one list (engine-internal)

// A validator returns the rule it raised (0 for none); it reads the record
// only through its context and the field operations below.
using FieldValidator = uint32_t (*)(CheckContext&);
using FieldCondition = int32_t (*)(int32_t);
struct PassRecord;
using RecordPass = uint64_t (*)(const PassRecord&);

// 1 for 0, else 0: every shipped field applies to every record.
int32_t default_condition(int32_t value);

// Severities from this level up are errors, those below it warnings.
constexpr uint32_t kErrorSeverity = 10;
constexpr bool is_error(uint32_t severity) {
    return severity >= kErrorSeverity;
}

// An index that names no field.
constexpr uint32_t kNoField = UINT32_MAX;

// 0 and 1 are both plain text; only dates are shown differently.
enum FieldType : int32_t { kUntypedText = 0, kText = 1, kDate = 3 };

struct FLD {
    int32_t number;  // 1-based, equals the row's position
    char name[16];
    FieldType type;
    int32_t length;
    int32_t start;      // column in a fixed-length line
    int32_t g5_output;  // 0: hidden from the dump under -g5
    FieldValidator validate;
    FieldCondition condition;
};

struct RULE {
    uint32_t field;
    uint32_t rule;
    uint32_t severity;
};

// What one program brings: its tables, file names and the few ways its
// error lines differ from the other program's.
struct RecordDef {
    const char* record_code;
    uint32_t record_number;
    const FLD* fields;
    uint32_t field_count;
    uint32_t staffid_field;
    const RULE* rules;
    uint32_t rule_count;
    const char* valid_entries_file;
    const char* error_file;
    const char* rule_text_file;
    const char* long_text_file;
    const char* rules_version;
    const char* date_written;
    // Shown beside the staff identifier in every layout that has room for it.
    uint32_t contract_id_field = kNoField;
    // The error file -g6 writes instead of error_file; null keeps error_file.
    const char* g6_error_file = nullptr;
    // Every field's pass test over one record; returns the fields (bit k for
    // field k) whose validator may raise, to be run on the exact path. Null:
    // every validator takes the exact path.
    RecordPass pass_test = nullptr;
};

// The first catalogue row of rule, or kNoField when the catalogue lacks it.
inline uint32_t rule_row(const RecordDef& def, uint32_t rule) {
    for (uint32_t k = 0; k < def.rule_count; ++k)
        if (def.rules[k].rule == rule) return k;
    return kNoField;
}

enum class InputFormat : int32_t { comma = 1, tab = 2, fixed = 3 };
// tab reads as standard: the switch exists, its layout does not.
enum class OutputFormat : int32_t { standard = 0, comma = 1, tab = 2, fixed = 3 };

constexpr int kMaxIgnoredRules = 64;

struct RunSettings {
    std::string data_file;
    int32_t warning_level = static_cast<int32_t>(kErrorSeverity);
    uint32_t max_errors = 1000;
    uint32_t max_warnings = 1000;
    InputFormat input_format = InputFormat::comma;
    bool raw_output = false;
    bool database_format = false;
    bool verbose = false;
    bool explain = false;
    bool update_control_file = false;
    bool england = false;
    bool scotland = false;
    bool wales = false;
    bool northern_ireland = false;
    bool dump_g5_fields_only = false;  // -g5
    bool use_g6_error_file = false;    // -g6
    bool wait_for_key = false;
    bool skip_validation = false;
    int32_t debug_level = 0;
    bool only_named_fields = false;  // -n: validate only the fields -i names
    bool quiet = false;
    bool batch_mode = false;
    uint32_t batch_number = 0;
    bool allow_structure_errors = false;
    OutputFormat output_format = OutputFormat::standard;
    uint32_t alloc_block = 128;
    std::string output_file;
    std::string reference_dir = "../";
    std::vector<int32_t> ignored_rules;  // -j, at most kMaxIgnoredRules
    std::vector<bool> named_fields;      // -i, by 0-based field index
    std::string error_file;              // the record's, or its -g6 variant
    uint32_t threads = 0;                // --threads; 0: every hardware thread

    bool operator==(const RunSettings&) const = default;
};

// The valid codes of a field, and the standalone subject-code list.
const CodeList& field_codes(LineContext& line, uint32_t index);
const CodeList& subject_codes(LineContext& line);
// Exact, case-sensitive membership.
int in_code_list(const CodeList& list, const char* text);

// ---- field-check primitives ----
struct Date {
    int32_t year;
    int32_t month;
    int32_t day;
};

// A mask a rule writes (see match_mask), known when the program is
// compiled, with what a pass test needs to know of it.
class TextMask {
public:
    consteval TextMask(const char* mask) : text_(mask) {
        for (; mask[length_] != '\0'; ++length_) {
            const char m = mask[length_];
            digits_ = digits_ && m == 'n';
            alnums_ = alnums_ && m == 'A';
            classes_ = classes_ && (m == 'n' || m == 'A' || m == 'C' || m == 'w');
        }
    }
    constexpr const char* text() const { return text_; }
    constexpr uint32_t length() const { return length_; }
    // Every character is n (a digit), or every one is A (a letter or digit).
    constexpr bool digits() const { return digits_; }
    constexpr bool alnums() const { return alnums_; }
    // Every character is a class letter (n, A, C or w): no literal characters.
    constexpr bool classes() const { return classes_; }

private:
    const char* text_;
    uint32_t length_ = 0;
    bool digits_ = true;
    bool alnums_ = true;
    bool classes_ = true;
};

int numeric_in_range(LineContext& line, uint32_t index, uint32_t lo, uint32_t hi);
int match_mask(const char* mask, const char* text);
// match_mask of the field's text.
int field_matches(LineContext& line, uint32_t index, TextMask mask);
int parse_date(LineContext& line, uint32_t index, Date* date);
int staffid_check_digit(LineContext& line, uint32_t index);
int percent_in_range(LineContext& line, uint32_t index, uint32_t lo);
int printable_within(LineContext& line, uint32_t index, uint32_t n);

// The same checks on a text, for a field of width characters where the
// check depends on it: each primitive above is the one below applied to
// the field's text, so a pass test that reads the text gives its answers.
int digits_in_range(const char* text, int32_t width, uint32_t lo, uint32_t hi);
int parse_date_text(const char* text, Date* date);
// The rest of parse_date_text once a layout gave the numbers: 1 for a field
// date (stored in date, when given), else 0 (date, when given, zeroed).
inline int take_date_numbers(int32_t day, int32_t month, int32_t year, Date* date) {
    const bool ok = is_field_date(day, month, year);
    if (date) *date = ok ? Date{year, month, day} : Date{0, 0, 0};
    return ok ? 1 : 0;
}
int staffid_text_check_digit(const char* text, int32_t width);
int percent_text_in_range(const char* text, uint32_t lo);
int printable_text_within(const char* text, uint32_t n);

// The program's entry point: runs and ends the process.
[[noreturn]] void engine_main(const RecordDef& def, int argc, char** argv);

}  // namespace engine
