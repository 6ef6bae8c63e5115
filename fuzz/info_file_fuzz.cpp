// The information/control-file reader and writer on fuzzed file contents.
#include <cstdint>
#include <cstdio>
#include <string>

#include "contract_record.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    fuzzsupport::enter_work_dir();
    begin_run(contract::record());
    fuzzsupport::quiet_console();
    fuzzsupport::write_bytes("fuzz.ctl", data, size);
    std::string before = info_get("Contact", "Name", "fuzz.ctl");
    // A value ends at a NUL when it is handed on, and never keeps a line end.
    before = before.c_str();
    for (char& c : before)
        if (c == '\r' || c == '\n') c = ' ';
    info_set("Control", "NumberOfRecords", "12", "fuzz.ctl");
    info_set("Contact", "Name", before.c_str(), "fuzz.ctl");
    // What was just written must read back.
    if (info_get("Control", "NumberOfRecords", "fuzz.ctl") != "12") __builtin_trap();
    if (info_get("Contact", "Name", "fuzz.ctl") != before) __builtin_trap();
    std::remove("fuzz.ctl");
    return 0;
}
