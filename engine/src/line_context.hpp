// Engine-internal: what one line's validation reads and writes. RunShared
// is the run as every line sees it (const while lines are validated); a
// LineContext is one line, so several lines can be validated at once, each
// in its own context. Nothing here knows the run's files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/pass_check.hpp"
#include "limits.hpp"
#include "reference/code_list.hpp"

namespace engine {

// Every loaded code list and the pool their texts live in.
struct CodeTables {
    explicit CodeTables(size_t field_count) : fields(field_count), field_keys(field_count) {}
    ~CodeTables();
    CodeTables(const CodeTables&) = delete;
    CodeTables& operator=(const CodeTables&) = delete;

    std::vector<CodeList> fields;  // by field index
    CodeList subjects;
    CodeList postcodes;
    // The packed keys of each field's list and of the subject codes, for
    // the pass tests; taken whenever a loader indexes its lists, empty
    // where a list has none.
    std::vector<CodeKeys> field_keys;
    CodeKeys subject_keys;

    std::vector<std::unique_ptr<char[]>> pool_blocks;
    char* pool_block = nullptr;
    uint32_t pool_used = 0;
    // Of the file being loaded, for its statistics line.
    uint32_t stat_entries = 0, stat_bytes = 0, stat_reallocations = 0;
};

struct RuleTextEntry {
    uint32_t rule;
    uint32_t offset;
};

// The short rule texts, read whole at start-up.
struct RuleTexts {
    std::vector<RuleTextEntry> index;
    uint32_t base = 0;        // file offset of the first text
    std::vector<char> bytes;  // kShortTextSize per index entry
    bool loaded = false;
};

// The error-line layouts, one per run.
enum class ErrorLayout { plain, database, raw, comma, fixed, batch };

// The layout of lines that carry a severity, and of those that do not
// (batch mode writes only the first kind to its own files).
struct ErrorSink {
    ErrorLayout rated = ErrorLayout::plain;
    ErrorLayout unrated = ErrorLayout::plain;
};

// The switches that decide what loading the reference tables gives,
// including what it writes on the console.
struct TableSwitches {
    bool explain = false;
    uint32_t alloc_block = 0;
    std::string reference_dir;
    bool batch_mode = false;
    bool strings_shown = false;  // -d9 shows every string stored
    bool operator==(const TableSwitches&) const = default;
};
TableSwitches table_switches(const RunSettings& settings);

// The code lists and rule texts as one run loads them. An in-process
// caller may load them once and share them, read-only, between runs with
// the same switches.
struct ReferenceTables {
    explicit ReferenceTables(size_t field_count) : codes(field_count) {}

    CodeTables codes;
    RuleTexts rule_texts;
    TableSwitches loaded_with;
    std::string console_text;  // what loading them wrote on the console
};

// What every line of the run reads and none changes.
struct RunShared {
    // shared: tables loaded by an earlier run, which this one never changes.
    explicit RunShared(const RecordDef& d, ReferenceTables* shared = nullptr)
        : def(d),
          own_tables(shared ? nullptr : std::make_unique<ReferenceTables>(d.field_count)),
          tables(shared ? *shared : *own_tables),
          codes(tables.codes),
          rule_texts(tables.rule_texts) {}
    RunShared(const RunShared&) = delete;
    RunShared& operator=(const RunShared&) = delete;

    bool tables_shared() const { return !own_tables; }

    const RecordDef& def;
    RunSettings settings;
    ErrorSink sink;
    std::unique_ptr<ReferenceTables> own_tables;  // loaded by this run
    ReferenceTables& tables;
    CodeTables& codes;
    RuleTexts& rule_texts;

    bool contract_layout() const { return def.contract_id_field < def.field_count; }
    bool fixed_input() const { return settings.input_format == InputFormat::fixed; }
};

// A breach counted against a catalogue row (its index in def.rules).
struct RuleHit {
    uint32_t row;
    uint32_t severity;
};

// The bytes one line adds to each output, in order.
struct LineOutput {
    std::string error_lines;  // the error file (the console's error stream in batch mode)
    std::string errors;       // batch errors file
    std::string warnings;     // batch warnings file
    std::string dump;         // batch field dump
    std::string console;      // progress marks on the console's output stream
    void clear() {
        error_lines.clear();
        errors.clear();
        warnings.clear();
        dump.clear();
        console.clear();
    }
};

// Receives a line's data structure errors; reporting one may end the run.
class StructureErrors {
public:
    virtual void structure_error(const char* message) = 0;

protected:
    ~StructureErrors() = default;
};

// One line being validated: its text, fields, facts, result buffers, the
// output it produces and its counts. Every buffer is sized at construction.
struct LineContext {
    explicit LineContext(const RunShared& shared);
    LineContext(const LineContext&) = delete;
    LineContext& operator=(const LineContext&) = delete;

    // Empties the counts and output for line number, given the run's
    // warning count and notice before it.
    void begin(unsigned long line_number, uint64_t run_warnings_before, bool run_notice);

    const RunShared& run;

    char text[kLineBufferSize + kFieldTextMax + 16] = {};  // NUL tail guards reads
    uint32_t length = 0;
    unsigned long number = 0;
    char record_type[6] = {};
    uint8_t checksum = 0;  // this line's characters folded

    std::vector<int32_t> starts;  // each field's column in separated text
    // The fields, taken once after the split (record.cpp). Fixed-length
    // fields are copied into the arena so each ends at a NUL.
    std::vector<FieldSpan> spans;
    std::vector<char> span_arena;
    uint32_t ready_spans = 0;  // spans taken for this line; 0 until taken
    uint32_t facts_kept = 0;   // bit k: slot k holds this line's fact
    int32_t facts[kLineFactSlots] = {};

    // Field-operation result buffers.
    char fixed_buf[kFieldTextMax + 1] = {};
    char part_buf[kFieldTextMax + 1] = {};
    char date_buf[32] = {};
    char padded_buf[kFieldTextMax + 1] = {};
    char short_buf[kShortTextSize + 1] = {};

    uint32_t errors = 0;
    uint32_t warnings = 0;
    std::vector<RuleHit> hits;
    // The run's batch warnings count and notice, as this line goes on.
    uint64_t run_warnings = 0;
    bool warnings_notice = false;
    LineOutput out;
};

}  // namespace engine
