/*
 * Formats times through one gmtime_r and strftime helper, and picks the report's own time from the
 * environment or the clock.
 */
#include "time_text.hpp"

#include <cstdlib>

namespace report {
namespace {

std::string format(std::time_t t, const char* pattern) {
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return "unknown";
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

}  // namespace

std::string utc_text(std::time_t t) {
    return format(t, "%Y-%m-%d %H:%M:%S UTC");
}
std::string utc_iso(std::time_t t) {
    return format(t, "%Y-%m-%dT%H:%M:%SZ");
}

std::time_t report_time() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        long long v = std::strtoll(epoch, &end, 10);
        // An empty value, trailing characters or a negative number fall through to the clock.
        if (end != epoch && *end == '\0' && v >= 0) return static_cast<std::time_t>(v);
    }
    return std::time(nullptr);
}

}  // namespace report
