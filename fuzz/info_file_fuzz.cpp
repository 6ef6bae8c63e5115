// The information/control-file reader and writer on fuzzed file contents.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "files/info_file.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    fuzzsupport::WorkDir work;
    fuzzsupport::write_bytes("fuzz.ctl", data, size);
    std::string name = info_get("Contact", "Name", "fuzz.ctl");
    info_set("Control", "NumberOfRecords", "12", "fuzz.ctl");
    info_set("Contact", "Name", name.c_str(), "fuzz.ctl");
    // Duplicate sections or keys may flip which one a later read finds, but
    // the value just set is always written out on a line of its own.
    std::ifstream in("fuzz.ctl", std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (after.find("=12\n") == std::string::npos) __builtin_trap();
    return 0;
}
