// The benchmark's floor: reads every line of a data file the way the
// validators do and folds its characters into the checksum, nothing else.
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "input/line_reader.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor <datafile>\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "floor: cannot open %s\n", argv[1]);
        return 1;
    }
    static char line[4096 + 1024];
    engine::LineReader reader(f);
    engine::LineRead read;
    uint8_t checksum = 0;
    unsigned long lines = 0;
    while (reader.next(line, 4095, read)) {
        for (uint32_t i = 0; i < read.length; ++i) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            if (c != ' ' && (c < '\t' || c > '\r')) checksum ^= c;
        }
        ++lines;
    }
    std::fclose(f);
    std::printf("%lu lines, checksum %u\n", lines, checksum);
    return 0;
}
