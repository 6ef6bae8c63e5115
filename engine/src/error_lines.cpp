// The layouts of an error line.
#include "error_lines.hpp"

#include <cstring>

#include "run_state.hpp"

namespace engine {

namespace {
const char kFiller[] = "    ";
}

bool contract_layout() {
    const RunState& s = state();
    if (!s.def || !s.def->record_code) return false;
    const char* code = s.def->record_code;
    for (int k = 0; k < 3; ++k)
        if (code[k] == '\0') return false;
    return code[3] == '4' && code[4] == '2';
}

void make_shown_data(const char* data, char (&shown)[kShownDataSize]) {
    constexpr size_t kKept = 41;
    size_t n = std::strlen(data);
    bool cut = n > kKept;
    if (cut) n = kKept;
    shown[0] = '<';
    std::memcpy(shown + 1, data, n);
    std::strcpy(shown + 1 + n, cut ? "...>" : ">");
}

void write_machine_line(FILE* out, unsigned long batch_number, const ErrorLine& e) {
    std::fprintf(out, "%011lu%011lu%-16s%03u%-8s%06u%04u%-40s\n", batch_number, e.line_number,
                 e.staff_id, e.field_number, e.field_name, e.rule, e.severity, e.data);
}

void write_plain_line(FILE* out, const ErrorLine& e, bool with_contract) {
    if (with_contract)
        std::fprintf(out, "%08lu %-16s %-20s %03u %-8s %06u %04u %s <%s>        %s        %s\n",
                     e.line_number, e.staff_id, e.contract_id, e.field_number, e.field_name, e.rule,
                     e.severity, e.short_text, e.data, kFiller, kFiller);
    else
        std::fprintf(out, "%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n",
                     e.line_number, e.staff_id, e.field_number, e.field_name, e.rule, e.severity,
                     e.short_text, e.data, kFiller, kFiller);
}

void write_database_line(FILE* out, const ErrorLine& e) {
    std::fprintf(out, "%08lu %-16s %03u %-8s %06u %04u %s <%100s>        %s        %s\n",
                 e.line_number, e.staff_id, e.field_number, e.field_name, e.rule, e.severity,
                 e.short_text, e.data, kFiller, kFiller);
}

void write_raw_line(FILE* out, const ErrorLine& e, uint32_t record_number) {
    std::fprintf(out, "%08lu %-16s %02u %03u %-8s %06u %04u %s <%s> %s %s\n", e.line_number,
                 e.staff_id, record_number, e.field_number, e.field_name, e.rule, e.severity,
                 e.short_text, e.data, kFiller, kFiller);
}

void write_fixed_line(FILE* out, const ErrorLine& e, bool with_contract) {
    char shown[kShownDataSize];
    make_shown_data(e.data, shown);
    if (with_contract)
        std::fprintf(out, "%08lu %-16s %-20s %03u %-8s %06u %04u %-40s %-500s\n", e.line_number,
                     e.staff_id, e.contract_id, e.field_number, e.field_name, e.rule, e.severity,
                     shown, e.explanation);
    else
        std::fprintf(out, "%08lu %-16s %03u %-8s %06u %04u %-40s %-500s\n", e.line_number,
                     e.staff_id, e.field_number, e.field_name, e.rule, e.severity, shown,
                     e.explanation);
}

void write_comma_line(FILE* out, const ErrorLine& e, bool with_contract) {
    char shown[kShownDataSize];
    make_shown_data(e.data, shown);
    if (with_contract)
        std::fprintf(out, "%08lu,\"%-s\",%-s,%03u,%-s,%06u,%04u,\"%-s\",\"%-s\"\n", e.line_number,
                     e.staff_id, e.contract_id, e.field_number, e.field_name, e.rule, e.severity,
                     shown, e.explanation);
    else
        std::fprintf(out, "%08lu,\"%-s\",%03u,%-s,%06u,%04u,\"%-s\",\"%-s\"\n", e.line_number,
                     e.staff_id, e.field_number, e.field_name, e.rule, e.severity, shown,
                     e.explanation);
}

}  // namespace engine
