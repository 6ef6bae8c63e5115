// Engine-internal: the layouts of one error line, written into a line's
// output bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace engine {

// What one error line shows; the texts live in the caller's buffers.
struct ErrorLine {
    unsigned long line_number;
    const char* staff_id;
    const char* contract_id;  // used by the contract layouts only
    uint32_t field_number;
    const char* field_name;
    uint32_t rule;
    uint32_t severity;
    const char* data;
    const char* short_text;   // plain, database and raw layouts
    const char* explanation;  // fixed and comma layouts
};

// Copies at most max characters of text into buf.
template <size_t N>
void copy_cut(char (&buf)[N], const char* text, size_t max) {
    static_assert(N > 0);
    if (max > N - 1) max = N - 1;
    size_t n = 0;
    if (text)
        while (n < max && text[n] != '\0') ++n;
    if (n) std::memcpy(buf, text, n);
    buf[n] = '\0';
}

// printf onto the end of out.
[[gnu::format(printf, 2, 3)]] void append_format(std::string& out, const char* format, ...);

void write_machine_line(std::string& out, unsigned long batch_number, const ErrorLine& e);
void write_plain_line(std::string& out, const ErrorLine& e, bool with_contract);
void write_database_line(std::string& out, const ErrorLine& e);
void write_raw_line(std::string& out, const ErrorLine& e, uint32_t record_number);
void write_fixed_line(std::string& out, const ErrorLine& e, bool with_contract);
void write_comma_line(std::string& out, const ErrorLine& e, bool with_contract);

}  // namespace engine
