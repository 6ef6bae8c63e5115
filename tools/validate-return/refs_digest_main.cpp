// At build time: the header that names the shipped example set's digest.
#include <cstdio>

#include "refs_digest.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: refs_digest DATA_DIR OUTPUT_HEADER\n");
        return 2;
    }
    FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    std::fprintf(out, "// Generated at build time from the shipped data.\n#pragma once\n#define VR_EXAMPLE_REFS_DIGEST \"%s\"\n",
                 vr::digest_code_lists(argv[1]).c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
