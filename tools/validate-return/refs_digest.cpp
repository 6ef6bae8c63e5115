#include "refs_digest.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace vr {

const std::vector<std::string>& code_list_files() {
    static const std::vector<std::string> names = {"93042va.csv", "93041va.csv", "subjcode.csv", "postcode.csv"};
    return names;
}

std::string digest_code_lists(const std::filesystem::path& dir) {
    // FNV-1a: short, dependable, and enough to tell sets apart (not a guard).
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    bool any = false;
    for (const std::string& name : code_list_files()) {
        std::error_code ec;
        if (!std::filesystem::exists(dir / name, ec) && !ec) continue;
        // A list that is there but cannot be read would give another set's digest.
        std::ifstream in(dir / name, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + (dir / name).string());
        any = true;
        for (char c : name) mix(static_cast<unsigned char>(c));
        mix(0);
        char buf[1 << 14];
        while (in.read(buf, sizeof buf) || in.gcount())
            for (std::streamsize i = 0; i < in.gcount(); ++i) mix(static_cast<unsigned char>(buf[i]));
        if (in.bad()) throw std::runtime_error("cannot read " + (dir / name).string());
        mix(0);
    }
    if (!any) return "";
    char out[32];
    std::snprintf(out, sizeof out, "%012llx", static_cast<unsigned long long>(h >> 16));
    return out;
}

}  // namespace vr
