// The packed keys of a code list whose codes are all short (see CodeKeys).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/code_keys.hpp"

namespace engine {

class PackedCodes {
public:
    static constexpr uint32_t kMaxLength = CodeKeys::kMaxLength;

    // False (and an empty set) when a code is too long to pack; the caller
    // then keeps its general lookup.
    bool build(const char* const* codes, uint32_t count);
    bool built() const { return !keys_.empty(); }

    bool contains(const char* text, size_t length) const { return keys().contains(text, length); }
    bool contains_text(const char* text) const { return keys().contains_text(text); }
    static uint64_t pack(const char* text, size_t length) { return CodeKeys::pack(text, length); }

    // The keys as a view: empty until built, and valid while this set is
    // neither built again nor destroyed.
    CodeKeys keys() const {
        return built() ? CodeKeys{keys_.data(), mask_, shift_, pairs_.empty() ? nullptr : pairs_.data()} : CodeKeys{};
    }

private:
    std::vector<uint64_t> keys_;
    std::vector<uint64_t> pairs_;
    uint32_t mask_ = 0;
    uint32_t shift_ = 63;
};

}  // namespace engine
