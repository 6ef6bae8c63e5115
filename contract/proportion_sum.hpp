// Whether three proportion texts add up to 99.7 .. 100.3, decided exactly.
#pragma once

namespace contract {

// Each text is read as a decimal number from its start (leading white space,
// sign, digits, point, exponent); a text with no number reads as 0.
bool proportions_sum_to_whole(const char* first, const char* second, const char* third);

}  // namespace contract
