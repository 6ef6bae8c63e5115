// Engine-internal: the one run-state object and the steps of a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"

namespace engine {

constexpr uint32_t kLineBufferSize = 4096;   // 4095 characters + NUL
constexpr uint32_t kMaxLineText = 4095;
constexpr uint32_t kFieldTextMax = 1024;
constexpr uint32_t kDataMax = 127;
constexpr uint32_t kMessageSize = 8192;

enum InternalError : uint32_t {
    IERR_USAGE = 1,
    IERR_MINPUT = 2,
    IERR_SWITCH = 3,
    IERR_FINPUT = 4,
    IERR_FOUTPUT = 5,
    IERR_MEMORY = 6,
};

// Thrown to end the run early; engine_run turns it into the exit status
// after every file has been flushed and closed.
struct RunEnd {
    int status;
};

// One field of the current line: its text (NUL-terminated) and length, and
// the text as field_text gives it (cut to kFieldTextMax characters).
struct FieldSpan {
    const char* text;
    uint32_t length;
    const char* shown;
};

// A console stream: the standard one until another is chosen. Holding the
// standard stream's address rather than its value keeps the run state
// constant-initialised, so reaching it costs no start-up check.
class ConsoleStream {
public:
    constexpr explicit ConsoleStream(FILE* const* standard) : standard_(standard) {}
    ConsoleStream& operator=(FILE* stream) {
        chosen_ = stream;
        return *this;
    }
    operator FILE*() const { return chosen_ ? chosen_ : *standard_; }

private:
    FILE* const* standard_;
    FILE* chosen_ = nullptr;
};

struct RuleTextEntry {
    uint32_t rule;
    uint32_t offset;
};

struct RunState {
    const RecordDef* def = nullptr;
    RunSettings settings;
    std::vector<FLD> fields;   // working copy of def->fields
    std::vector<RULE> rules;   // working copy of def->rules
    FLD subject_codes{};
    FLD postcodes{};

    std::string program_name;
    std::string error_file;    // def->error_file, or its -g6 variant
    std::string info_file;     // empty until named by open_run_files
    std::string summary_name, errors_name, warnings_name;

    // Console streams (tests and fuzzers may point these elsewhere).
    ConsoleStream con_out{&stdout};
    ConsoleStream con_err{&stderr};

    FILE* data = nullptr;
    FILE* error_out = nullptr;  // error file, or con_err in batch mode
    FILE* dump = nullptr;
    FILE* long_texts = nullptr;
    FILE* summary = nullptr;
    FILE* errors = nullptr;
    FILE* warnings = nullptr;
    FILE* rule_texts = nullptr;

    std::time_t start_time = 0;
    std::time_t end_time = 0;

    // Current line.
    char line[kLineBufferSize + kFieldTextMax + 16] = {};  // NUL tail guards reads
    uint32_t line_length = 0;
    unsigned long line_number = 0;
    char record_type[6] = {};
    uint8_t checksum = 0;
    uint32_t errors_before_line = 0;
    char institution[5] = {};
    uint32_t current_field = 0;

    // Dispatch.
    uint32_t current_severity = 0;
    char explanation[512] = {};
    uint32_t error_count = 0;
    uint32_t warning_count = 0;
    int warnings_notice = 0;
    uint32_t last_result = 0;

    char message[kMessageSize] = {};

    // The current line's fields, taken once after the split (record.cpp).
    // Fixed-length fields are copied into the arena so each ends at a NUL.
    std::vector<FieldSpan> spans;
    std::vector<char> span_arena;
    uint32_t ready_spans = 0;   // spans taken for this line; 0 until taken
    uint32_t line_facts_kept = 0;   // bit k: slot k holds this line's fact
    int32_t line_facts[kLineFactSlots] = {};

    // Field-operation result buffers.
    char fixed_buf[kFieldTextMax + 1] = {};
    char part_buf[kFieldTextMax + 1] = {};
    char date_buf[32] = {};
    char padded_buf[kFieldTextMax + 1] = {};

    // String pool and code-list side indexes.
    std::vector<std::unique_ptr<char[]>> pool_blocks;
    char* pool_block = nullptr;
    uint32_t pool_used = 0;
    uint32_t pool_block_size = 0;
    uint32_t stat_entries = 0, stat_bytes = 0, stat_reallocations = 0;
    std::vector<const char**> code_arrays;   // every codes array, freed at reset
    std::shared_ptr<void> code_index;        // owned by code_tables.cpp

    // Rule texts.
    std::vector<RuleTextEntry> rule_index;
    std::shared_ptr<void> rule_text_cache;   // owned by rule_texts.cpp

    // stdio buffers of the output streams (run_files.cpp); each is freed by
    // close_output, so a stream must be closed before the state is reset.
    std::vector<std::pair<FILE*, std::unique_ptr<char[]>>> stream_buffers;
    char short_buf[33] = {};
    char long_buf[600] = {};
};

// The one run state (run_state.cpp). begin_run resets it for a new run of def.
// A namespace-scope object, so reaching it needs no first-use check.
extern RunState the_run_state;
[[gnu::always_inline]] inline RunState& state() { return the_run_state; }
void begin_run(const RecordDef& def);
void end_run_cleanup();   // closes files, frees code lists

// ---- settings.cpp ----
void parse_command_line(int argc, char** argv);
[[noreturn]] void show_usage();

// ---- run_files.cpp ----
void open_run_files();
void delete_info_file();
// Closes an output stream; a failed write is "Can't write" + IERR_FOUTPUT.
void close_output(FILE*& stream, const std::string& name);

// ---- info_file.cpp ----
int info_set(const char* section, const char* key, const char* value, const std::string& path);
std::string info_get(const char* section, const char* key, const std::string& path);

// ---- record.cpp ----
void copy_record_type();
int is_main_type(const char* record_type);
void split_record();
void prepare_spans();   // sizes the per-line field table for the run
int split_csv_line(char* line, FLD* rows, int row_count);
int split_tab_line(char* line, uint32_t line_length, FLD* rows, int row_count);
int trim_fixed_line(char* line, uint32_t line_length, FLD* rows, int row_count);

// ---- failures.cpp ----
// Reports the data structure error in state().message.
void structure_error();
[[noreturn]] void internal_error(uint32_t number);

// ---- dispatch.cpp ----
uint32_t validate_field();
int dump_field();

// ---- rule_texts.cpp ----
void load_rule_texts();
const char* short_text(uint32_t rule);
const char* long_text(uint32_t rule);
void release_rule_texts();

// ---- code_tables.cpp ----
const char* stralloc(const char* text);
int add_code(FLD& row, const char* text);
int load_valid_entries();
int load_subject_codes();
int load_postcodes();
void free_code_lists();

// ---- report.cpp ----
void write_report_headers();
void write_rule_summary();

// ---- finish_run.cpp ----
void finish_run(char** argv, int argc);

}  // namespace engine
