/*
 * Tests a text against a fixed list of four-digit numbers by indexing a flag table filled at
 * compile time, so a call never walks the list.
 */
#include <array>

#include "check/historic_institutions.hpp"
#include "char_class.hpp"
#include "check/primitives.hpp"
#include "engine/engine.hpp"

namespace engine {
namespace {

// Every entry is four digits, so membership reduces to one table look-up.
constexpr std::array<bool, 10000> build_table() {
    std::array<bool, 10000> table{};
    for (uint16_t v : historic_list()) table[v] = true;
    return table;
}
constexpr std::array<bool, 10000> kTable = build_table();
static_assert(historic_list()[kHistoricCount - 1] == 3001, "list must end with 3001");

}  // namespace

int historic_institution(const char* text) {
    if (!text) return 0;
    // A NUL fails as a non-digit, so short texts are never overread; four digits bound v to
    // 0..9999.
    for (int k = 0; k < 4; ++k)
        if (!is_digit_char(text[k])) return 0;
    if (text[4] != '\0') return 0;
    int v = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    return kTable[v] ? 1 : 0;
}

}  // namespace engine
