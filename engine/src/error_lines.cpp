// The layouts of an error line.
#include "error_lines.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace engine {

namespace {
const char kFiller[] = "    ";
}

void append_format(std::string& out, const char* format, ...) {
    char buf[2048];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n <= 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    // Longer than any shipped layout makes; written straight into out.
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    va_start(args, format);
    std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    out.resize(at + static_cast<size_t>(n));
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

void write_machine_line(std::string& out, unsigned long batch_number, const ErrorLine& e) {
    append_format(out, "%011lu%011lu%-16s%03u%-8s%06u%04u%-40s\n", batch_number, e.line_number,
                 e.staff_id, e.field_number, e.field_name, e.rule, e.severity, e.data);
}

void write_plain_line(std::string& out, const ErrorLine& e, bool with_contract) {
    if (with_contract)
        append_format(out, "%08lu %-16s %-20s %03u %-8s %06u %04u %s <%s>        %s        %s\n",
                     e.line_number, e.staff_id, e.contract_id, e.field_number, e.field_name, e.rule,
                     e.severity, e.short_text, e.data, kFiller, kFiller);
    else
        append_format(out, "%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n",
                     e.line_number, e.staff_id, e.field_number, e.field_name, e.rule, e.severity,
                     e.short_text, e.data, kFiller, kFiller);
}

void write_database_line(std::string& out, const ErrorLine& e) {
    append_format(out, "%08lu %-16s %03u %-8s %06u %04u %s <%100s>        %s        %s\n",
                 e.line_number, e.staff_id, e.field_number, e.field_name, e.rule, e.severity,
                 e.short_text, e.data, kFiller, kFiller);
}

void write_raw_line(std::string& out, const ErrorLine& e, uint32_t record_number) {
    append_format(out, "%08lu %-16s %02u %03u %-8s %06u %04u %s <%s> %s %s\n", e.line_number,
                 e.staff_id, record_number, e.field_number, e.field_name, e.rule, e.severity,
                 e.short_text, e.data, kFiller, kFiller);
}

void write_fixed_line(std::string& out, const ErrorLine& e, bool with_contract) {
    char shown[kShownDataSize];
    make_shown_data(e.data, shown);
    if (with_contract)
        append_format(out, "%08lu %-16s %-20s %03u %-8s %06u %04u %-40s %-500s\n", e.line_number,
                     e.staff_id, e.contract_id, e.field_number, e.field_name, e.rule, e.severity,
                     shown, e.explanation);
    else
        append_format(out, "%08lu %-16s %03u %-8s %06u %04u %-40s %-500s\n", e.line_number,
                     e.staff_id, e.field_number, e.field_name, e.rule, e.severity, shown,
                     e.explanation);
}

void write_comma_line(std::string& out, const ErrorLine& e, bool with_contract) {
    char shown[kShownDataSize];
    make_shown_data(e.data, shown);
    if (with_contract)
        append_format(out, "%08lu,\"%-s\",%-s,%03u,%-s,%06u,%04u,\"%-s\",\"%-s\"\n", e.line_number,
                     e.staff_id, e.contract_id, e.field_number, e.field_name, e.rule, e.severity,
                     shown, e.explanation);
    else
        append_format(out, "%08lu,\"%-s\",%03u,%-s,%06u,%04u,\"%-s\",\"%-s\"\n", e.line_number,
                     e.staff_id, e.field_number, e.field_name, e.rule, e.severity, shown,
                     e.explanation);
}

}  // namespace engine
