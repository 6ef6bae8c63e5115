// Whole runs of one program (chosen at build time) on fuzzed data files:
// the first byte picks the switches, the rest is the data file.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/main_loop.hpp"
#include "fuzz_support.hpp"
#ifdef FUZZ_STAFF
#include "staff_record.hpp"
#define RECORD_DEF staff::record()
#define RECORD_CODE "93041"
#else
#include "contract_record.hpp"
#define RECORD_DEF contract::record()
#define RECORD_CODE "93042"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace engine;
    if (size == 0) return 0;
    fuzzsupport::WorkDir work;
    const uint8_t mode = data[0];
    fuzzsupport::write_bytes("fuzz.dat", data + 1, size - 1);

    std::vector<std::string> args{RECORD_CODE, "fuzz.dat", "-e0"};
    static const char* const formats[] = {"-tc", "-tt", "-tf", "-tc"};
    args.push_back(formats[mode & 3]);
    if (mode & 4) args.push_back("-y");
    if (mode & 8) args.push_back("-x");
    if (mode & 16) args.push_back("-w0");
    if (mode & 32) args.push_back(mode & 64 ? "-uc" : "-uf");
    if ((mode & 96) == 64) args.push_back("-c");
    if (mode & 128) {
        args.push_back("-f7");
        args.push_back("-odump.txt");
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // -x and batch mode are what change the tables loaded.
    static fuzzsupport::SharedTables tables;
    ReferenceTables* shared = tables.for_run(RECORD_DEF, mode & (8 | 128), argv);
    engine_run(RECORD_DEF, static_cast<int>(args.size()), argv.data(), fuzzsupport::quiet_console(), shared);
    return 0;
}
