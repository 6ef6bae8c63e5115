// Runs a program as a child process, without a shell.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "interrupt.hpp"

namespace vr {

struct ChildResult {
    bool started = false;
    int exit_code = -1;   // when it exited
    int signal = 0;       // when a signal ended it
    std::string failure;  // why it could not be started
};

// Runs argv[0] in cwd with standard input from /dev/null, standard error to
// stderr_file and standard output handed to on_output as it comes, or
// discarded when on_output is empty: a program writes its progress rows
// faster where nobody reads them. The
// child ends with the run when it is interrupted, and dies with this
// process when it is killed.
ChildResult run_child(Interrupt& interrupt, const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                      const std::filesystem::path& stderr_file, const std::function<void(std::string_view)>& on_output);

// A file a child wrote, whole; one that cannot be read reads as empty. Read
// in blocks, not through a stream buffer's copy, which in the page's
// WebAssembly is slow for a large run's progress rows.
inline std::string read_child_file(const std::filesystem::path& path) {
    std::string text;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return text;
    char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
    std::fclose(in);
    return text;
}

}  // namespace vr
