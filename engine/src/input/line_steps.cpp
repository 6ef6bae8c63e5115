/*
 * Takes one line from raw text to fields, then reads results back out of its LineContext. The
 * institution can be read only once the line is split, and the progress mark only once its errors
 * are counted.
 */
#include "input/line_steps.hpp"

#include <cstring>

#include "input/line_check.hpp"
#include "input/record.hpp"
#include "output/text_out.hpp"

namespace engine {

void prepare_line(LineContext& line, const LineRead& read, StructureErrors& errors) {
    // If structure_error returns, the line is still checked and split.
    if (read.too_long) {
        MessageText<192> message;
        TextOut out(message);
        out.text("\nLine too long in Data File, Line ");
        out.zero_padded(line.number, 0);
        out.text(" (more than 4095 characters).\nProcessing terminated due to line length.\n");
        errors.structure_error(message.c_str());
    }
    const uint32_t text_end = strip_line_end(line, read);
    // Only the split reads the record type, which ends at any NUL the check
    // puts in.
    copy_record_type(line);
    // False means a tab, fixed or empty line, not yet checked or split.
    if (check_and_split_record(line, text_end, errors)) return;
    split_record(line, check_text(line, text_end, errors), errors);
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
    // strncpy writes no NUL when the field fills all four characters.
    institution[sizeof(institution) - 1] = '\0';
}

}  // namespace engine
