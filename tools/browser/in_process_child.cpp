// The browser build's way of running a program: no processes there, so the
// engine runs in this one, in the run's folder, with its console in files.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "child.hpp"
#include "contract_record.hpp"
#include "driver/main_loop.hpp"
#include "run.hpp"
#include "staff_record.hpp"

namespace vr {
namespace {

// Goes by the last path component alone, so "/programs/93042" and "93042" pick the same record;
// any other name gives null, which run_child reports as a failure to start.
const engine::RecordDef* record_for(const std::filesystem::path& program) {
    const std::string name = program.filename().string();
    if (name == "93042") return &contract::record();
    if (name == "93041") return &staff::record();
    return nullptr;
}

// Back to the folder the caller was in, however the run ends.
class InFolder {
public:
    // before_ is taken ahead of the change. If dir cannot be entered this throws with the folder
    // unchanged, and run_child's catch turns that into a failure.
    explicit InFolder(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InFolder() {
        // The error_code form keeps the destructor from throwing while an exception may be
        // unwinding.
        std::error_code ec;
        std::filesystem::current_path(before_, ec);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path before_;
};

}  // namespace

ChildResult run_child(Interrupt&, const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                      const std::filesystem::path& stderr_file,
                      const std::function<void(std::string_view)>& on_output) {
    ChildResult result;
    const engine::RecordDef* def = argv.empty() ? nullptr : record_for(argv[0]);
    if (!def) {
        result.failure = "cannot start " + (argv.empty() ? std::string("a program") : argv[0]);
        return result;
    }
    // Opened before InFolder and read back after it is gone, so a relative cwd means the same
    // folder both times.
    const std::filesystem::path out_file = cwd / "console.out";
    FILE* out = std::fopen(out_file.c_str(), "w");
    FILE* err = std::fopen(stderr_file.c_str(), "w");
    if (!out || !err) {
        result.failure = std::string("cannot prepare the run: ") + std::strerror(errno);
        if (out) std::fclose(out);
        if (err) std::fclose(err);
        return result;
    }
    std::vector<char*> args;
    // The pointers borrow argv's strings; the closing null is not counted in argc.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    try {
        InFolder in(cwd);
        // Keeps the low byte, as a process's exit status would: -1 becomes 255, 256 becomes 0.
        result.exit_code = engine::engine_run(*def, static_cast<int>(argv.size()), args.data(), {out, err}) & 0xff;
        result.started = true;
    } catch (const std::exception& e) {
        result.failure = std::string("cannot run ") + argv[0] + ": " + e.what();
    }
    // Closing flushes what is still buffered, so this must precede the read below.
    std::fclose(out);
    std::fclose(err);
    if (result.started && on_output) on_output(read_child_file(out_file));
    return result;
}

}  // namespace vr
