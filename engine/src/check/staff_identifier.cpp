// Character tests of a staff identifier shared by both programs.
#include "engine/staff_identifier.hpp"

#include <cstring>

#include "char_class.hpp"
#include "check/historic_institutions.hpp"
#include "engine/engine.hpp"

namespace engine {

StaffIdentifier::StaffIdentifier(LineContext& line, uint32_t index) : StaffIdentifier(field_text(line, index)) {}

StaffIdentifier::StaffIdentifier(const char* text) {
    // Characters land from c_[1] on, so the tests below count positions from 1.
    for (uint32_t k = 0; k < 13 && text[k] != '\0'; ++k) c_[k + 1] = text[k];
}

StaffIdentifier::StaffIdentifier(const char* text, uint32_t length) {
    // No NUL is looked for, so text must hold min(length, 13) readable characters.
    std::memcpy(c_ + 1, text, length < 13 ? length : 13);
}

bool StaffIdentifier::prefix_ok() const {
    return (is_digit_char(c_[1]) && is_digit_char(c_[2])) || (c_[1] == 'X' && c_[2] == 'X');
}

bool StaffIdentifier::institution_ok() const {
    // The look-up needs exactly four characters and a NUL: "1001" passes there, "0042" only by the
    // 00 test below.
    const char institution[5] = {c_[3], c_[4], c_[5], c_[6], '\0'};
    if (historic_institution(institution)) return true;
    return c_[3] == '0' && c_[4] == '0' && is_digit_char(c_[5]) && is_digit_char(c_[6]);
}

bool StaffIdentifier::serial_ok() const {
    // Position 13 is stored but left untested here.
    for (int k = 7; k <= 12; ++k)
        if (!is_digit_char(c_[k])) return false;
    return true;
}

}  // namespace engine
