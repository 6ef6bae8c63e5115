// The layouts of an error line.
#include "error_lines.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "error_line_format.hpp"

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

void make_shown_data(const char* data, char (&shown)[kShownDataSize]) {
    constexpr size_t kKept = 41;
    size_t n = std::strlen(data);
    bool cut = n > kKept;
    if (cut) n = kKept;
    shown[0] = '<';
    std::memcpy(shown + 1, data, n);
    std::strcpy(shown + 1 + n, cut ? "...>" : ">");
}

// Error lines are the most frequent output, so each layout is appended
// without a format call (error_line_format.cpp, which quotes the formats).
void write_machine_line(std::string& out, unsigned long batch_number, const ErrorLine& e) {
    format_machine_line(out, batch_number, e);
}

void write_plain_line(std::string& out, const ErrorLine& e, bool with_contract) {
    format_plain_line(out, e, with_contract);
}

void write_database_line(std::string& out, const ErrorLine& e) { format_database_line(out, e); }

void write_raw_line(std::string& out, const ErrorLine& e, uint32_t record_number) {
    format_raw_line(out, e, record_number);
}

void write_fixed_line(std::string& out, const ErrorLine& e, bool with_contract) {
    format_fixed_line(out, e, with_contract);
}

void write_comma_line(std::string& out, const ErrorLine& e, bool with_contract) {
    format_comma_line(out, e, with_contract);
}

}  // namespace engine
