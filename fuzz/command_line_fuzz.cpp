// The command-line parser on fuzzed argument lists (arguments split at
// line feeds).
#include <cstdint>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "driver/settings.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    Run run(contract::record(), fuzzsupport::quiet_console());
    run.program_name = "93042";
    std::vector<std::string> args{"93042"};
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            // Empty pieces between line feeds are kept as empty arguments. Just an empty piece at
            // the very end is dropped.
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    if (!cur.empty()) args.push_back(cur);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here on.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // RunEnd is a normal outcome for a bad list and is swallowed; another exception would escape
    // and count as a crash.
    try {
        read_settings(run, static_cast<int>(args.size()), argv.data());
    } catch (const RunEnd&) {
    }
    return 0;
}
