#include "input/line_steps.hpp"

#include <cstdio>
#include <cstring>

#include "input/line_check.hpp"
#include "input/record.hpp"

namespace engine {

void prepare_line(LineContext& line, const LineRead& read, StructureErrors& errors) {
    if (read.too_long) {
        char message[192];
        std::snprintf(message, sizeof message,
                      "\nLine too long in Data File, Line %lu (more than 4095 characters).\n"
                      "Processing terminated due to line length.\n",
                      line.number);
        errors.structure_error(message);
    }
    const uint32_t text_length = check_line(line, read, errors);
    copy_record_type(line);
    split_record(line, text_length, errors);
}

void add_progress(LineContext& line) {
    std::string& out = line.out.console;
    const unsigned long before = line.number - 1;
    if (before % 50 == 0) {
        char head[32];
        char* p = head + sizeof head;
        unsigned long v = before;
        int digits = 0;
        do {
            *--p = static_cast<char>('0' + v % 10);
            v /= 10;
            ++digits;
        } while (v != 0);
        for (; digits < 8; ++digits) *--p = '0';
        out += '\n';
        out.append(p, static_cast<size_t>(head + sizeof head - p));
        out += ": ";
    }
    out += line.errors == 0 ? '.' : 'X';
}

void take_institution(LineContext& line, char (&institution)[5]) {
    std::strncpy(institution, field_fixed(line, 1), sizeof(institution) - 1);
    institution[sizeof(institution) - 1] = '\0';
}

}  // namespace engine
