// Shared set-up of the fuzz targets: a private working directory with the
// shipped reference data, and console output sent nowhere.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run.hpp"

namespace fuzzsupport {

namespace fs = std::filesystem;

// Moves into a fresh directory holding the reference files; once per process.
inline void enter_work_dir() {
    static bool done = false;
    if (done) return;
    done = true;
    char tmpl[] = "/tmp/validator-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    for (const char* dir : {VALIDATOR_DATA_DIR, BUILT_DATA_DIR}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(tmpl) / e.path().filename(), ec);
    }
    if (chdir(tmpl) != 0) std::abort();
}

inline FILE* null_stream() {
    static FILE* f = std::fopen("/dev/null", "w");
    return f;
}

inline engine::Console quiet_console() {
    return engine::Console{null_stream(), null_stream()};
}

// Takes a line's data structure errors and drops them.
struct IgnoredStructureErrors final : engine::StructureErrors {
    void structure_error(const char*) override {}
};

inline void write_bytes(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace fuzzsupport
