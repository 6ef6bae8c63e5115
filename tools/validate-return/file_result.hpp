// What validating one file found.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "breach_spool.hpp"
#include "line_spool.hpp"
#include "precheck.hpp"
#include "run_loader.hpp"
#include "run_model.hpp"
#include "temp_dir.hpp"

namespace vr {

struct StructureFault {
    unsigned long line = 0;
    std::string message;
};

enum class Outcome { passed, failed, not_run };

// A page written on a thread of its own while the file's breaches are
// written out: where what reaches standard error after them cannot be seen
// out of its place.
struct PageBeside {
    std::thread thread;
    std::string failure;       // why it was not written (as output_failures has it), once waited for
    std::exception_ptr fatal;  // memory ran out
    PageBeside() = default;
    PageBeside(const PageBeside&) = delete;
    PageBeside& operator=(const PageBeside&) = delete;
    ~PageBeside() { wait(); }
    void wait() {
        if (thread.joinable()) thread.join();
    }
};

struct FileResult {
    std::string file;  // as the user named it
    std::optional<Program> program;
    std::optional<Layout> layout;
    Outcome outcome = Outcome::not_run;
    std::string failure;  // why the run could not be done
    bool validated = false;

    std::vector<Problem> problems;
    std::vector<StructureFault> structure;
    unsigned long records = 0;     // records the run read (column titles not counted)
    unsigned long total_records = 0;
    unsigned long title_line = 0;  // the row of column titles, or 0
    std::optional<unsigned long long> file_lines;  // of the file read, counted by the pre-check
    std::vector<unsigned long> explained_lines;  // more lines whose breaches are not shown
    unsigned long errors = 0;  // breached error rules and structure faults
    unsigned long warnings = 0;
    unsigned long hidden = 0;                  // breaches on lines whose structure or titles explain them
    std::vector<std::string> notes;            // what could not be read back from the run's files
    std::vector<std::string> output_failures;  // a --keep or --html output that could not be written

    // The run's own files, read back. Its breaches stay in its error file,
    // which is read again to write them: a copy of millions would take gigabytes.
    std::optional<runfiles::RunReport> report;
    std::shared_ptr<TempDir> run_dir;  // kept until the breaches are written
    std::filesystem::path data_read;   // the file the program read, perhaps a cleaned copy in run_dir
    std::optional<FollowedBreaches> followed;  // the breaches, formatted in run_dir while the program ran
    bool page_wanted = false;                  // --html: the page's line data is spooled while the program runs
    std::optional<report::SpooledLines> page_lines;
    bool page_followed = false;  // the page was made from them
    bool error_file_removed = false;  // while the program exited; the program ran again when its lines were wanted
    std::shared_ptr<PageBeside> page_beside;  // the page, when still being written

    // Calls visit for each breach shown, in line order, from the error file.
    template <class Visit>
    void each_breach(Visit visit) const {
        if (report) runfiles::for_each_line(*report, visit);
    }

    bool stopped_early() const { return validated && records < total_records; }
};

}  // namespace vr
