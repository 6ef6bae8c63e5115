// A staff identifier's characters, as both programs test them.
#pragma once

#include <cstdint>

namespace engine {

struct LineContext;
class PassCheck;

// The character tests both programs make on a staff identifier, read from
// the field's own text: a position past its end holds no character, so a
// short field never reads its neighbour.
class StaffIdentifier {
public:
    StaffIdentifier(LineContext& line, uint32_t index);
    // The same from the field's text.
    explicit StaffIdentifier(const char* text);
    // The same from length characters, none of them NUL.
    StaffIdentifier(const char* text, uint32_t length);
    StaffIdentifier(PassCheck& check, uint32_t index);  // in engine/pass_check.hpp
    // Characters 1 and 2 are digits, or both "X".
    bool prefix_ok() const;
    // Characters 3 to 6 are a historic institution identifier plus 1000, or
    // "00" and two digits.
    bool institution_ok() const;
    // Characters 7 to 12 are digits.
    bool serial_ok() const;

private:
    char c_[14] = {};  // c_[k] is character k (from 1); NUL past the end
};

}  // namespace engine
