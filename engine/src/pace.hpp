// Tells when a second has passed since the last time it said so, reading
// the clock only every few calls, so a per-line caller pays almost nothing.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

class Pace {
public:
    bool due() {
        if (++calls_ % kCallsPerLook != 0) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::seconds(1)) return false;
        last_ = now;
        return true;
    }
    // Counts the second from now.
    void restart() { last_ = std::chrono::steady_clock::now(); }

private:
    static constexpr uint32_t kCallsPerLook = 64;
    uint32_t calls_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace engine
