// The built-in list of historic institution identifiers (identifier + 1000).
#pragma once

#include <array>
#include <cstdint>

namespace engine {

constexpr int kHistoricCount = 208;

// The list in its published order, "1001" twice included.
constexpr std::array<uint16_t, kHistoricCount> historic_list() {
    std::array<uint16_t, kHistoricCount> list{};
    int n = 0;
    list[n++] = 1001;
    const uint16_t ranges[][2] = {{1001, 1004}, {1006, 1092}, {1094, 1129}, {1131, 1165}, {1167, 1210}};
    for (const auto& r : ranges)
        for (uint16_t v = r[0]; v <= r[1]; ++v) list[n++] = v;
    list[n++] = 3001;
    return list;
}

// A historic institution identifier plus 1000, as four digits.
int historic_institution(const char* text);

}  // namespace engine
