// The run driver: start-up, the per-line loop, and the end of the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "line_check.hpp"
#include "line_reader.hpp"
#include "run_state.hpp"

namespace engine {
namespace {

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void force_batch_settings(RunSettings& set) {
    set.verbose = 0;
    set.raw_output = 1;
    set.explain = 1;
    set.update_control_file = 0;
    set.wait_for_key = 0;
    set.skip_validation = 0;
    set.debug_level = 0;
    set.quiet = 1;
    set.allow_structure_errors = 0;
    set.output_format = 3;
}

void write_banner() {
    RunState& s = state();
    std::fputs("TELO Record Validation Program\n", s.con_err);
    std::fprintf(s.con_err, "%s.\n", s.program_name.c_str());
    std::fprintf(s.con_err, "Validation Rules Version %s\n", s.def->rules_version);
    std::fprintf(s.con_err, "Date written: %s\n", s.def->date_written);
}

void start_up(int argc, char** argv) {
    RunState& s = state();
    s.start_time = std::time(nullptr);
    if (argc > 0 && argv[0]) s.program_name = argv[0];
    parse_command_line(argc, argv);
    if (s.settings.batch_mode) {
        force_batch_settings(s.settings);
    } else {
        write_banner();
    }
    std::snprintf(s.message, sizeof(s.message), "Sizeof FLD:%u\n", static_cast<unsigned>(sizeof(FLD)));
    if (s.settings.debug_level >= 1) std::fprintf(s.con_out, "%s\n", s.message);
    open_run_files();
    delete_info_file();
    if (s.settings.explain) load_rule_texts();
    load_postcodes();
    load_subject_codes();
    load_valid_entries();
    write_report_headers();
    if (!s.settings.batch_mode) info_set("Main", "Version", "2.27", s.info_file);
    info_set("Main", "RulesVersion", s.def->rules_version, s.info_file);
    info_set("Main", "DateWritten", s.def->date_written, s.info_file);
}

// Strips the line end and checks and folds every character of the text.
void check_line(const LineRead& read) {
    RunState& s = state();
    char* line = s.line;
    // The line feed is already gone; the length still counts cleared CRs.
    s.line_length = read.length;
    uint32_t text_end = s.line_length;
    while (text_end > 0 && (line[text_end - 1] == '\n' || line[text_end - 1] == '\r')) line[--text_end] = '\0';

    if (fold_legal_text(line, text_end, s.checksum)) return;

    uint32_t first_nul = text_end;
    uint8_t sum = s.checksum;
    for (uint32_t i = 0; i < text_end; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 32 || c > 127) {
            if (c == 0) {
                if (first_nul == text_end) first_nul = i;
                std::snprintf(s.message, sizeof(s.message),
                              "\nIllegal character (\\0) in Data File, Line %lu at position %d.\n"
                              "Processing terminated due to illegal character.\n",
                              s.line_number, static_cast<int>(i + 1));
            } else {
                std::snprintf(s.message, sizeof(s.message),
                              "\nIllegal character (%c) in Data File, Line %lu at position %d.\n"
                              "Processing terminated due to illegal character.\n",
                              static_cast<char>(c), s.line_number, static_cast<int>(i + 1));
            }
            s.checksum = sum;
            structure_error();
        }
        if (!is_white(static_cast<char>(c))) sum ^= c;
    }
    s.checksum = sum;
    // Under -y a NUL ends the text for everything that reads the fields.
    if (first_nul < text_end) std::memset(line + first_nul, 0, text_end - first_nul);
}

void show_progress() {
    RunState& s = state();
    if ((s.line_number - 1) % 50 == 0) std::fprintf(s.con_out, "\n%08lu: ", s.line_number - 1);
    std::fputc(s.error_count == s.errors_before_line ? '.' : 'X', s.con_out);
}

void validate_line() {
    RunState& s = state();
    const RunSettings& set = s.settings;
    const uint32_t n = static_cast<uint32_t>(s.fields.size());
    if (set.batch_mode) {
        for (uint32_t k = 0; k < n; ++k) {
            s.current_field = k;
            validate_field();
            dump_field();
        }
    } else if (!set.skip_validation) {
        for (uint32_t k = 0; k < n; ++k) {
            s.current_field = k;
            validate_field();
        }
    }
}

void main_loop() {
    RunState& s = state();
    const RunSettings& set = s.settings;
    LineReader reader(s.data);
    LineRead read;
    uint32_t dirty = kLineBufferSize;  // bytes of the buffer a line may have written
    s.line_number = 1;
    for (;;) {
        std::memset(s.line, 0, dirty);
        if (!reader.next(s.line, kMaxLineText, read)) break;
        dirty = read.length;
        if (set.max_errors != 0 && s.error_count >= set.max_errors) break;
        s.errors_before_line = s.error_count;
        if (read.too_long) {
            std::snprintf(s.message, sizeof(s.message),
                          "\nLine too long in Data File, Line %lu (more than 4095 characters).\n"
                          "Processing terminated due to line length.\n",
                          s.line_number);
            structure_error();
        }
        check_line(read);
        copy_record_type();
        split_record();
        if (s.line_number == 1) {
            std::strncpy(s.institution, field_fixed(1), sizeof(s.institution) - 1);
            s.institution[sizeof(s.institution) - 1] = '\0';
        }
        if (set.batch_mode && set.batch_number != 0 && s.dump)
            std::fprintf(s.dump, "%07lu%06lu", static_cast<unsigned long>(set.batch_number), s.line_number);
        validate_line();
        if (!set.quiet) show_progress();
        ++s.line_number;
        if (set.max_errors != 0 && s.error_count > set.max_errors && !set.batch_mode)
            std::fputs("\nThe maximum number of errors has been exceeded.\nProcessing will be terminated.\n",
                       s.con_out);
        if (set.batch_mode && s.dump) std::fputc('\n', s.dump);
    }
    if (reader.failed()) {
        if (!set.batch_mode) std::fprintf(s.con_err, "Can't read: %s\n", set.data_file.c_str());
        internal_error(IERR_FINPUT);
    }
}

int end_of_run(int argc, char** argv) {
    RunState& s = state();
    const RunSettings& set = s.settings;
    --s.line_number;
    if (set.batch_mode) {
        write_rule_summary();
        if (s.data) std::fclose(s.data);
        s.data = nullptr;
        close_output(s.dump, set.output_file);
        close_output(s.summary, s.summary_name);
        close_output(s.errors, s.errors_name);
        close_output(s.warnings, s.warnings_name);
    } else {
        if (s.data) std::fclose(s.data);
        s.data = nullptr;
        close_output(s.error_out, s.error_file);
    }
    s.end_time = std::time(nullptr);
    finish_run(argv, argc);
    if (set.explain) release_rule_texts();
    if (set.wait_for_key) std::getc(stdin);
    return s.error_count == 0 ? 1 : 0;
}

}  // namespace

int engine_run(const RecordDef& def, int argc, char** argv) {
    begin_run(def);
    int status = -1;
    try {
        try {
            start_up(argc, argv);
            main_loop();
            status = end_of_run(argc, argv);
        } catch (const std::bad_alloc&) {
            internal_error(IERR_MEMORY);
        }
    } catch (const RunEnd& end) {
        status = end.status;
    }
    end_run_cleanup();
    return status;
}

void engine_main(const RecordDef& def, int argc, char** argv) { std::exit(engine_run(def, argc, argv)); }

}  // namespace engine
