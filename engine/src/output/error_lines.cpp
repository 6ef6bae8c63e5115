// The layouts of an error line.
#include "output/error_lines.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "output/text_out.hpp"

namespace engine {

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

// Error lines are the most frequent output, so each layout is appended
// without a format call, byte for byte as its printf format quoted above it.
namespace {

using Out = TextOut<std::string>;

constexpr char kFiller[] = "    ";
constexpr size_t kFillerLength = sizeof(kFiller) - 1;

// "<" + data + ">", or "<" + its first 41 characters + "...>".
void shown_data(Out& out, const char* data, uint32_t width) {
    constexpr size_t kKept = 41;
    size_t n = std::strlen(data);
    const bool cut = n > kKept;
    if (cut) n = kKept;
    out.put('<');
    out.text(data, n);
    if (cut)
        out.text("...>", 4);
    else
        out.put('>');
    const size_t shown = n + (cut ? 5 : 2);
    if (shown < width) out.fill(' ', width - shown);
}

// "%08lu %-16s " and, in the contract layout, "%-20s ".
void head(Out& out, const ErrorLine& e, bool with_contract) {
    out.zero_padded(e.line_number, 8);
    out.put(' ');
    out.left(e.staff_id, 16);
    out.put(' ');
    if (with_contract) {
        out.left(e.contract_id, 20);
        out.put(' ');
    }
}

// "%03u %-8s %06u %04u ".
void field_and_rule(Out& out, const ErrorLine& e) {
    out.zero_padded(e.field_number, 3);
    out.put(' ');
    out.left(e.field_name, 8);
    out.put(' ');
    out.zero_padded(e.rule, 6);
    out.put(' ');
    out.zero_padded(e.severity, 4);
    out.put(' ');
}

// ">        %s        %s\n" with the two fillers.
void fillers_tail(Out& out) {
    out.text(">        ", 9);
    out.text(kFiller, kFillerLength);
    out.text("        ", 8);
    out.text(kFiller, kFillerLength);
    out.put('\n');
}

}  // namespace

// Bracketed parts are the contract layout's.
// "%011lu%011lu%-16s%03u%-8s%06u%04u%-40s\n"
void write_machine_line(std::string& bytes, unsigned long batch_number, const ErrorLine& e) {
    Out out(bytes);
    out.zero_padded(batch_number, 11);
    out.zero_padded(e.line_number, 11);
    out.left(e.staff_id, 16);
    out.zero_padded(e.field_number, 3);
    out.left(e.field_name, 8);
    out.zero_padded(e.rule, 6);
    out.zero_padded(e.severity, 4);
    out.left(e.data, 40);
    out.put('\n');
}

// "%08lu %-16s [%-20s ]%03u %-8s %06u %04u %s <%s>        %s        %s\n"
void write_plain_line(std::string& bytes, const ErrorLine& e, bool with_contract) {
    Out out(bytes);
    head(out, e, with_contract);
    field_and_rule(out, e);
    out.text(e.short_text);
    out.text(" <", 2);
    out.text(e.data);
    fillers_tail(out);
}

// "%08lu %-16s %03u %-8s %06u %04u %s <%100s>        %s        %s\n"
void write_database_line(std::string& bytes, const ErrorLine& e) {
    Out out(bytes);
    head(out, e, false);
    field_and_rule(out, e);
    out.text(e.short_text);
    out.text(" <", 2);
    out.right(e.data, 100);
    fillers_tail(out);
}

// "%08lu %-16s %02u %03u %-8s %06u %04u %s <%s> %s %s\n"
void write_raw_line(std::string& bytes, const ErrorLine& e, uint32_t record_number) {
    Out out(bytes);
    head(out, e, false);
    out.zero_padded(record_number, 2);
    out.put(' ');
    field_and_rule(out, e);
    out.text(e.short_text);
    out.text(" <", 2);
    out.text(e.data);
    out.text("> ", 2);
    out.text(kFiller, kFillerLength);
    out.put(' ');
    out.text(kFiller, kFillerLength);
    out.put('\n');
}

// "%08lu %-16s [%-20s ]%03u %-8s %06u %04u %-40s %-500s\n"
void write_fixed_line(std::string& bytes, const ErrorLine& e, bool with_contract) {
    Out out(bytes);
    head(out, e, with_contract);
    field_and_rule(out, e);
    shown_data(out, e.data, 40);
    out.put(' ');
    out.left(e.explanation, 500);
    out.put('\n');
}

// "%08lu,\"%-s\",[%-s,]%03u,%-s,%06u,%04u,\"%-s\",\"%-s\"\n"
void write_comma_line(std::string& bytes, const ErrorLine& e, bool with_contract) {
    Out out(bytes);
    out.zero_padded(e.line_number, 8);
    out.text(",\"", 2);
    out.text(e.staff_id);
    out.text("\",", 2);
    if (with_contract) {
        out.text(e.contract_id);
        out.put(',');
    }
    out.zero_padded(e.field_number, 3);
    out.put(',');
    out.text(e.field_name);
    out.put(',');
    out.zero_padded(e.rule, 6);
    out.put(',');
    out.zero_padded(e.severity, 4);
    out.text(",\"", 2);
    shown_data(out, e.data, 0);
    out.text("\",\"", 3);
    out.text(e.explanation);
    out.text("\"\n", 2);
}

}  // namespace engine
