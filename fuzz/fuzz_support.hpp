// Shared set-up of the fuzz targets: a fresh working directory for each
// input, reference tables loaded once and shared, and console output sent
// nowhere.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/main_loop.hpp"
#include "run.hpp"

namespace fuzzsupport {

namespace fs = std::filesystem;

// Memory when the machine has it: the runs write and rename files all the time.
inline const fs::path& scratch_root() {
    static const fs::path root = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return root;
}

// The shipped reference files, found once.
inline const std::vector<fs::path>& reference_files() {
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> found;
        for (const char* dir : {VALIDATOR_DATA_DIR, BUILT_DATA_DIR}) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(dir, ec))
                if (e.is_regular_file()) found.push_back(fs::absolute(e.path()));
        }
        return found;
    }();
    return files;
}

// One input's working directory: made with links to the reference files,
// entered while the input runs, then left and removed, so no input sees
// another's files and the fuzzer's relative paths keep working.
class WorkDir {
public:
    WorkDir() {
        std::string name = (scratch_root() / "validator-fuzz-XXXXXX").string();
        if (!::mkdtemp(name.data())) std::abort();
        path_ = name;
        std::error_code ec;
        for (const fs::path& file : reference_files()) fs::create_symlink(file, path_ / file.filename(), ec);
        back_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (back_ < 0 || ::chdir(path_.c_str()) != 0) std::abort();
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    ~WorkDir() {
        if (::fchdir(back_) != 0) std::abort();
        ::close(back_);
        std::error_code ec;
        fs::remove_all(path_, ec);
    }

private:
    fs::path path_;
    int back_ = -1;
};

// Reference tables for each set of loading switches (named by the caller's
// key), loaded by the first run that needs them and then only read.
class SharedTables {
public:
    engine::ReferenceTables* for_run(const engine::RecordDef& def, int key, std::vector<char*>& argv) {
        auto [slot, fresh] = tables_.try_emplace(key);
        if (fresh) slot->second = engine::load_reference_tables(def, static_cast<int>(argv.size()) - 1, argv.data());
        return slot->second.get();
    }

private:
    std::map<int, std::unique_ptr<engine::ReferenceTables>> tables_;
};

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
