// Validates one file through the validator program in a private directory.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "file_result.hpp"
#include "interrupt.hpp"
#include "precheck.hpp"

namespace vr {

struct RunSetup {
    std::optional<std::filesystem::path> contract_program, staff_program;
    std::filesystem::path refs;
    std::string refs_note;  // what the page says of the reference data
    std::optional<Program> program;
    std::optional<Layout> layout;
    unsigned long max_errors = 0;  // 0: the whole file
    bool strict = false;
    bool keep_breaches = true;  // false when only the verdicts are shown
    // The form the breaches are shown in, to be formatted while the program
    // runs; nothing: they are read back after it.
    std::optional<Format> follow;
    bool follow_progress = true;  // false when nothing shows how far a run has gone
    bool follow_page = true;      // false: the page's lines are read back after the run
    // The error file of a run whose lines are not to be read is freed as
    // the program writes it, or removed while the program exits; false:
    // with the run's folder.
    bool remove_unread = true;
    // A page made from followed lines may still be being written when the
    // result is given (FileResult::page_beside).
    bool page_beside = false;
    std::vector<std::string> command;  // the user's command line
    // Makes `to` read as the cleaned copy of `from` without writing one, where
    // the platform can (the page, whose files are all in memory); false: the
    // copy is written.
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to, const Precheck&)>
        clean_view;
};

// Shared with the progress display while the file is being validated.
struct FileProgress {
    std::atomic<std::uintmax_t> bytes{0};
    std::atomic<std::uintmax_t> bytes_read{0};  // of standard input or a pipe, while it is copied
    std::atomic<unsigned long> lines{0};
    std::atomic<unsigned long> lines_done{0};
    std::atomic<bool> done{false};
    // Set, and waited on, once the file's program is started or will not
    // be: its run's folder is made by then.
    std::atomic<bool> started{false};
};

struct FileOutputs {
    std::optional<std::filesystem::path> keep_dir;  // receives the error and information files
    std::optional<std::filesystem::path> html;      // receives the report page
};

FileResult validate_file(const std::string& file, const RunSetup& setup, const FileOutputs& outputs,
                         FileProgress& progress, Interrupt& interrupt);

}  // namespace vr
