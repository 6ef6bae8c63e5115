// Sizes every part of the engine agrees on.
#pragma once

#include <cstdint>

namespace engine {

constexpr uint32_t kLineBufferSize = 4096;  // 4095 characters + NUL
constexpr uint32_t kMaxLineText = 4095;
constexpr uint32_t kFieldTextMax = 1024;
constexpr uint32_t kDataMax = 127;
constexpr uint32_t kShortTextSize = 32;
// Spans past a record's fields that the comma split writes and ignores.
constexpr uint32_t kSpanSlack = 15;

}  // namespace engine
