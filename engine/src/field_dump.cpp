// dump_field: one field of the batch field dump.
#include <cstring>

#include "run_state.hpp"

namespace engine {

namespace {

// The length is held between 0 and kFieldTextMax, so a negative one gives an empty string. The
// result is the caller's buffer and lasts only as long as it does.
const char* repeated(char c, int32_t length, char (&buf)[kFieldTextMax + 1]) {
    size_t n = length < 0 ? 0 : static_cast<size_t>(length);
    if (n > kFieldTextMax) n = kFieldTextMax;
    std::memset(buf, c, n);
    buf[n] = '\0';
    return buf;
}

const char* shown_date(uint32_t index) {
    const char* text = format_date(index);
    if (std::strcmp(text, "99/99/9999") == 0) return "31/12/9999";
    if (text[0] == '\0') return "          ";
    return text;
}

}  // namespace

int dump_field() {
    RunState& s = state();
    const uint32_t index = s.current_field;
    if (index >= s.fields.size()) return 1;
    const FLD& f = s.fields[index];
    char buf[kFieldTextMax + 1];

    char record_type[6];
    const char* type_text = field_fixed(0);
    // Reads at most five characters, leaving room for the NUL added below.
    size_t n = strnlen(type_text, sizeof record_type - 1);
    std::memcpy(record_type, type_text, n);
    record_type[n] = '\0';

    const char* out;
    // The first match wins: a field whose condition excludes it shows '#' even when last_result is
    // nonzero, and '$' hides the value of a field that did not pass. Only type 3 goes through
    // shown_date.
    if (!is_main_type(record_type) && f.condition && f.condition(0) == 0)
        out = repeated('#', f.length, buf);
    else if (s.settings.g5 && f.g5_output == 0)
        out = repeated('#', f.length, buf);
    else if (s.last_result != 0)
        out = repeated('$', f.length, buf);
    else if (f.type != 3)
        out = padded_field_text(index);
    else
        out = shown_date(index);
    if (s.dump) std::fputs(out, s.dump);
    return 1;
}

}  // namespace engine
