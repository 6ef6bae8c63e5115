// The validation engine: record description, run settings, field access,
// field-check primitives and the entry point both programs call.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// A validator returns the rule it raised (0 for none); it reads the record
// only through the field operations below.
using FieldValidator = uint32_t (*)();
using FieldCondition = int32_t (*)(int32_t);

// 1 for 0, else 0: every shipped field applies to every record.
int32_t default_condition(int32_t value);

struct FLD {
    int32_t number;       // 1-based, equals the row's position
    char name[16];
    int32_t type;         // 0/1 text, 3 date
    int32_t length;
    int32_t start;        // column in the current line
    int32_t g5_output;
    FieldValidator validate;
    FieldCondition condition;
    uint32_t code_count;
    uint32_t code_capacity;
    const char** codes;
    int32_t ignore;
};

struct RULE {
    uint32_t field;
    uint32_t rule;
    uint32_t severity;
    uint32_t hits;
};

// The per-program bundle. The tables here are the static templates; the
// engine works on its own copy for the run so they are never written.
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
};

constexpr int kMaxIgnoredRules = 64;

struct RunSettings {
    std::string data_file;
    int32_t warning_level = 10;
    uint32_t max_errors = 1000;
    uint32_t max_warnings = 1000;
    int32_t input_format = 1;  // 1 comma, 2 tab, 3 fixed
    int32_t raw_output = 0;
    int32_t database_format = 0;
    int32_t verbose = 0;
    int32_t explain = 0;
    int32_t update_control_file = 0;
    int32_t england = 0;
    int32_t scotland = 0;
    int32_t wales = 0;
    int32_t northern_ireland = 0;
    int32_t g5 = 0;
    int32_t g6 = 0;
    int32_t wait_for_key = 0;
    int32_t skip_validation = 0;
    int32_t debug_level = 0;
    int32_t only_listed_fields = 0;
    int32_t quiet = 0;
    int32_t batch_mode = 0;
    uint32_t batch_number = 0;
    int32_t allow_structure_errors = 0;
    int32_t output_format = 0;  // 0 plain, 1 comma, 2 plain, 3 fixed
    uint32_t alloc_block = 128;
    std::string output_file;
    std::string reference_dir = "../";
    int32_t ignore_rules[kMaxIgnoredRules] = {};
    int32_t ignore_count = 0;
};

// The settings of the current run (read-only for validators).
const RunSettings& settings();

// ---- field access (0-based field index, current line) ----
const char* field_text(uint32_t index);
const char* field_fixed(uint32_t index);
int32_t field_long(uint32_t index);
const char* field_part(uint32_t index, uint32_t offset, uint32_t count);
uint32_t field_index(const char* name);
// The field's text (as field_text gives it) equals text exactly.
int field_is(uint32_t index, const char* text);

// The working row of a field, and the two standalone code lists.
const FLD& field_row(uint32_t index);
const FLD& subject_codes();
const FLD& postcodes();
// Exact, case-sensitive membership.
int in_code_list(const FLD& row, const char* text);

// ---- per-line facts ----
// A few slots for facts that several validators derive from the same fields;
// every split of a new line empties them, so a fact is computed once a line.
constexpr uint32_t kLineFactSlots = 8;
// The value kept in slot for this line, or -1 when none is.
int32_t line_fact(uint32_t slot);
void keep_line_fact(uint32_t slot, int32_t value);

// ---- validator contract ----
uint32_t current_field();
void set_severity(uint32_t severity);
uint32_t raise_rule(uint32_t rule, uint32_t severity, const char* text);
int rule_ignored(uint32_t rule);

// ---- field-check primitives ----
struct Date {
    int32_t year;
    int32_t month;
    int32_t day;
};

int numeric_in_range(uint32_t index, uint32_t lo, uint32_t hi);
int match_mask(const char* mask, const char* text);
int parse_date(uint32_t index, Date* date);
int32_t day_number(int32_t day, int32_t month, int32_t year);
int32_t days_between(const char* first, const char* second);
const char* format_date(uint32_t index);
int staffid_check_digit();
int is_leap_year(uint32_t year);
int percent_in_range(uint32_t lo);
int printable_within(uint32_t n);
int historic_institution(const char* text);
const char* padded_field_text(uint32_t index);

// A field's date compared with fixed dates (dd/mm/yyyy) by day counts, as
// days_between compares its formatted date. A field without a date is never
// the open end 31/12/9999 and never breaches a comparison with a fixed date.
class FieldDate {
public:
    explicit FieldDate(uint32_t index);
    bool none() const { return !parsed_; }
    bool open_end() const { return is("31/12/9999"); }
    bool is(const char* fixed) const { return parsed_ && days_after(fixed) == 0; }
    bool after(const char* fixed) const { return parsed_ && days_after(fixed) > 0; }
    bool on_or_after(const char* fixed) const { return parsed_ && days_after(fixed) >= 0; }
    bool on_or_before(const char* fixed) const { return parsed_ && days_after(fixed) <= 0; }
    // Inclusive range; false for no date.
    bool within(const char* from, const char* to) const { return on_or_after(from) && on_or_before(to); }

private:
    int64_t days_after(const char* fixed) const;
    bool parsed_ = false;
    int32_t day_ = 0;  // day_number of the date
};

// The character tests both programs make on a staff identifier, read from
// the field's own text: a position past its end holds no character, so a
// short field never reads its neighbour.
class StaffIdentifier {
public:
    explicit StaffIdentifier(uint32_t index);
    // Characters 1 and 2 are digits, or both "X".
    bool prefix_ok() const;
    // Characters 3 to 6 are a historic institution identifier plus 1000, or
    // "00" and two digits.
    bool institution_ok() const;
    // Characters 7 to 12 are digits.
    bool serial_ok() const;

private:
    char c_[14] = {};  // c_[k] is character k (from 1); NUL past the end
};

// Runs the whole program and returns the process exit status it would end
// with (-1 for usage and internal errors outside batch mode).
int engine_run(const RecordDef& def, int argc, char** argv);

// The program's entry point: runs and ends the process.
[[noreturn]] void engine_main(const RecordDef& def, int argc, char** argv);

}  // namespace engine
