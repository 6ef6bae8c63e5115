// Helpers for end-to-end tests: a scratch directory, files in it, and a run
// of a program inside it with its console output captured.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A console stream whose text can be read back.
struct Capture {
    FILE* file = std::tmpfile();
    ~Capture() { std::fclose(file); }
    std::string text() const {
        std::fflush(file);
        std::string out;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) out.push_back(char(c));
        return out;
    }
};

struct RunResult {
    int status = -1;  // exit status 0..255, or -1 when killed by a signal
    std::string out;
    std::string err;
};

// A fresh directory under the system temp dir, removed with the object.
class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (fs::temp_directory_path() / "validator-test-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) std::abort();
        path_ = buf.data();
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    void write(const std::string& name, const std::string& bytes) const { write_file(path_ / name, bytes); }
    std::string read(const std::string& name) const { return read_file(path_ / name); }
    bool exists(const std::string& name) const { return fs::exists(path_ / name); }

    // Copies a file of the shipped data folder into this directory.
    void copy_data(const std::string& name, const std::string& as = "") const {
        fs::copy_file(fs::path(VALIDATOR_DATA_DIR) / name, path_ / (as.empty() ? name : as),
                      fs::copy_options::overwrite_existing);
    }

    // Runs program with args (args[0] is the program name it sees) in this
    // directory; stdin is empty unless input is given.
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input = "") const;

private:
    fs::path path_;
};

// The current directory is dir while this lives; the one before comes back
// after, so that a failed check cannot leave the next test elsewhere.
class InDirectory {
public:
    explicit InDirectory(const fs::path& dir) : before_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() {
        std::error_code ec;
        fs::current_path(before_, ec);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path before_;
};

// Runs program with args in directory cwd, capturing its console output in
// files beside cwd's own entries only for the duration of the run. env holds
// NAME=value entries added to the program's environment.
inline RunResult run_program(const fs::path& cwd, const std::string& program, const std::vector<std::string>& args,
                             const std::string& input = "", const std::vector<std::string>& env = {}) {
    char tmpl[] = "/tmp/validator-io-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    fs::path io = tmpl;
    fs::path out = io / "stdout", err = io / "stderr", in = io / "stdin";
    write_file(in, input);
    // Built before fork: the child of a threaded test must not allocate.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        // An entry of env replaces the inherited one of its name.
        std::string_view inherited(*e);
        bool replaced = false;
        for (const auto& mine : env)
            replaced = replaced || inherited.substr(0, inherited.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
        if (!replaced) envp.push_back(*e);
    }
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        alarm(120);  // a program that hangs fails its test instead of the suite
        int fi = open(in.c_str(), O_RDONLY);
        int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fi, 0);
        dup2(fo, 1);
        dup2(fe, 2);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    std::error_code ec;
    fs::remove_all(io, ec);
    return r;
}

// Lays out a folder for a run of program `code` (93042 or 93041): its
// shipped reference files and long rule texts and, once built, its
// compiled short rule texts.
inline void lay_out_run_folder(const fs::path& dir, const std::string& code) {
    for (const std::string& name :
         {code + "va.csv", code + "rl.csv", std::string("subjcode.csv"), std::string("postcode.csv")})
        fs::copy_file(fs::path(VALIDATOR_DATA_DIR) / name, dir / name, fs::copy_options::overwrite_existing);
    const fs::path texts = fs::path(BUILT_DATA_DIR) / (code + ".bin");
    if (fs::exists(texts)) fs::copy_file(texts, dir / (code + ".bin"), fs::copy_options::overwrite_existing);
}

inline RunResult ScratchDir::run(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& input) const {
    return run_program(path_, program, args, input);
}

}  // namespace testsupport
