#include "validate_file.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "atomic_output.hpp"
#include "breach_spool.hpp"
#include "child.hpp"
#include "error_follower.hpp"
#include "input_copy.hpp"
#include "kept_files.hpp"
#include "line_mistakes.hpp"
#include "line_reader.hpp"
#include "locate.hpp"
#include "output.hpp"
#include "plain_scan.hpp"
#include "front_end_file.hpp"
#include "in_order.hpp"
#include "info_reader.hpp"
#include "report_page.hpp"
#include "run_loader.hpp"
#include "side_removal.hpp"
#include "run_settled.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace vr {
namespace {

// Follows the programs' progress rows ("00000050: ..X..") on standard output.
class ProgressRows {
public:
    explicit ProgressRows(std::atomic<unsigned long>& done) : done_(done) {}
    void feed(std::string_view text) {
        for (char c : text) {
            if (c == '\n') {
                row_.clear();
                in_row_ = false;
                continue;
            }
            if (in_row_) {
                if (c == '.' || c == 'X')
                    done_.store(base_ + ++count_, std::memory_order_relaxed);
                else
                    in_row_ = false;
                continue;
            }
            if (row_.size() < 10) row_.push_back(c);
            if (row_.size() == 10 && row_[8] == ':' && row_[9] == ' ' &&
                std::all_of(row_.begin(), row_.begin() + 8, [](char d) { return d >= '0' && d <= '9'; })) {
                base_ = std::stoul(row_.substr(0, 8));
                count_ = 0;
                in_row_ = true;
                row_.push_back(' ');  // matched once per row
            }
        }
    }

private:
    std::atomic<unsigned long>& done_;
    std::string row_;
    bool in_row_ = false;
    unsigned long base_ = 0, count_ = 0;
};

// What the program said before it gave up, less its banner and progress.
std::string console_reason(const fs::path& stderr_file, const std::string& program) {
    std::istringstream in(read_child_file(stderr_file));
    std::string reason;
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l == program + "." || l.rfind("TELO Record", 0) == 0 ||
            l.rfind("Validation Rules Version", 0) == 0 || l.rfind("Date written:", 0) == 0 ||
            l.find("Data Structure Error") != std::string::npos)
            continue;
        reason += (reason.empty() ? "" : "; ") + l;
    }
    return reason;
}

void link_or_copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_symlink(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The counts come from the one pass of reading the run back; the breaches
// stay in the error file, to be read again when they are written.
void take_run(FileResult& r, runfiles::RunReport run, unsigned long header_line, bool strict) {
    unsigned long long structure = run.structure_error_count;
    for (const runfiles::StructureError& e : run.structure_errors) {
        if (e.line && e.line == header_line) {
            --structure;
            continue;
        }
        r.structure.push_back({e.line, e.message});
    }
    r.errors = run.error_line_count + structure;
    r.warnings = run.warning_line_count;
    if (!run.lines_read) {
        auto figure = [&](const char* key) {
            auto v = run.info_value("Main", key);
            return v ? std::strtoul(v->c_str(), nullptr, 10) : 0ul;
        };
        r.errors = figure("NumberOfErrors");
        r.warnings = figure("NumberOfWarnings");
    }
    r.hidden = run.left_out_errors + run.left_out_warnings;
    r.notes.insert(r.notes.end(), run.notes.begin(), run.notes.end());
    if (run.structure_error_count > run.structure_errors.size())
        r.notes.push_back("only the first " + std::to_string(run.structure_errors.size()) + " of " +
                          std::to_string(run.structure_error_count) + " data structure errors are listed");
    if (auto n = run.info_value("Main", "NumberOfRecords")) r.records = std::strtoul(n->c_str(), nullptr, 10);
    if (header_line && r.records >= header_line) --r.records;
    r.title_line = header_line;
    r.report = std::move(run);
    r.outcome = (!r.problems.empty() || r.errors || (strict && r.warnings)) ? Outcome::failed : Outcome::passed;
}

// The mistake behind each data structure error, named beside it.
void name_structure_mistakes(FileResult& r, const fs::path& data) {
    if (r.structure.empty()) return;
    runfiles::LineReader in(data.string());
    std::string_view text;
    unsigned long at = 0, named = 0;
    bool have = false;
    const std::size_t before = r.problems.size();
    for (const StructureFault& s : r.structure) {
        if (s.line == 0 || s.line == named) continue;
        while (at < s.line && (have = in.next(text))) ++at;
        if (!have || at != s.line) break;
        if (std::optional<Problem> p = name_structure_mistake(text, s.line, s.message)) {
            r.problems.push_back(*p);
            named = s.line;
        }
    }
    if (r.problems.size() != before)
        std::stable_sort(r.problems.begin(), r.problems.end(),
                         [](const Problem& a, const Problem& b) { return a.line < b.line; });
}

// Why a run of the program cannot be trusted, or nothing. Outside batch mode
// the programs end with 1 (no errors) or 0 (errors); anything else is an
// internal error, whose message is on the console.
std::string run_failure(const ChildResult& child, const fs::path& console, const std::string& program,
                        const std::string& code) {
    if (!child.started) return child.failure;
    std::string how;
    if (child.signal)
        how = code + " was ended by signal " + std::to_string(child.signal);
    else if (child.exit_code != 0 && child.exit_code != 1)
        how = "the " + code + " run failed with exit status " + std::to_string(child.exit_code);
    else
        return {};
    const std::string why = console_reason(console, program);
    return why.empty() ? how : how + ": " + why;
}

struct TitleCount {
    unsigned long errors = 0;
    std::string failure;  // the count could not be had
};

// The errors the line of column titles raises alone, so that --max-errors
// counts only the records' errors.
TitleCount title_errors(Interrupt& interrupt, std::vector<std::string> argv, const fs::path& data,
                        unsigned long title_line, const fs::path& run_dir, const std::string& code) {
    std::ifstream in(data, std::ios::binary);
    std::string line;
    for (unsigned long n = 0; n < title_line && std::getline(in, line);) ++n;
    const fs::path titles = run_dir / "titles.data";
    TitleCount count;
    {
        std::ofstream out(titles, std::ios::binary);
        out << line << '\n';
        if (in.bad() || !out.flush()) count.failure = "cannot copy the line of column titles";
    }
    argv[1] = titles.string();
    for (std::string& a : argv) {
        if (a.rfind("-e", 0) == 0) a = "-e0";
    }
    if (count.failure.empty()) {
        const fs::path console = run_dir / "titles.console";
        ChildResult child = run_child(interrupt, argv, run_dir, console, nullptr);
        count.failure = run_failure(child, console, argv[0], code);
    }
    if (count.failure.empty()) {
        try {
            runfiles::LoadOptions options;
            options.record_code = code;
            runfiles::RunReport run = runfiles::load_run(run_dir, options);
            auto n = run.info_value("Main", "NumberOfErrors");
            if (n)
                count.errors = std::strtoul(n->c_str(), nullptr, 10);
            else
                count.failure = "its information file has no NumberOfErrors";
        } catch (const runfiles::LoadError& e) {
            count.failure = e.what();
        }
    }
    if (!count.failure.empty())
        count.failure = "the run that counts the errors of the column titles failed: " + count.failure;
    // The real run must start without this run's files.
    std::error_code ec;
    for (const char* suffix : {".err", ".INF"}) fs::remove(run_dir / (code + suffix), ec);
    fs::remove(titles, ec);
    return count;
}

FileResult not_run(FileResult r, std::string why) {
    r.outcome = Outcome::not_run;
    r.failure = std::move(why);
    return r;
}

}  // namespace

namespace {

// The file the program is to read. Standard input, pipes and devices are
// copied into the run folder first: the program reads a file once through.
std::string locate_data(const std::string& file, const fs::path& run_dir, FileProgress& progress, Interrupt& interrupt,
                        fs::path& path) {
    std::error_code ec;
    path = fs::absolute(file, ec);
    if (ec == std::errc::not_enough_memory) throw std::bad_alloc();  // not "no such file"
    const std::optional<fs::path> named_input = file == "-" ? named_standard_input() : std::nullopt;
    if (named_input) {
        path = *named_input;
    } else if (file == "-" ||
               (!ec && fs::exists(path, ec) && !fs::is_regular_file(path, ec) && !fs::is_directory(path, ec))) {
        const fs::path copy = run_dir / "input.data";
        const std::string failure = file == "-" ? copy_input(0, copy, interrupt, &progress.bytes_read)
                                                : copy_named_input(path, copy, interrupt, &progress.bytes_read);
        if (!failure.empty()) return failure;
        path = copy;
    }
    if (ec || !fs::exists(path, ec)) return "no such file";
    // The program runs with other standard streams: /dev/stdin and
    // /dev/fd/N must reach it as the file they stand for.
    if (fs::path real = fs::canonical(path, ec); !ec && fs::is_regular_file(real, ec)) path = real;
    if (fs::is_directory(path, ec)) return "is a directory, not a data file";
    return {};
}

void take_precheck(FileResult& r, const Precheck& seen, FileProgress& progress) {
    r.problems = seen.problems;
    r.program = seen.program;
    r.layout = seen.layout;
    r.total_records = seen.lines - (seen.header_line ? 1 : 0);
    r.file_lines = seen.file_lines;
    progress.bytes = seen.bytes;
    progress.lines = seen.lines;
}

void note_guessed_layout(FileResult& r, const RunSetup& setup, Layout layout) {
    if (setup.program && !setup.layout)
        r.notes.push_back(std::string("validated as ") +
                          (layout == Layout::comma ? "comma-separated" : "fixed-length") +
                          ", the layout of its first line; give --layout comma or fixed to choose");
}

// The program reads its reference files from its working folder.
std::string link_reference_files(Program program, const fs::path& refs, const fs::path& run_dir) {
    std::error_code ec;
    for (const std::string& name : required_reference_files(program)) {
        if (!fs::exists(refs / name, ec))
            return "reference file " + name + " not found in " + refs.string() + " (give --refs DIR)";
        link_or_copy(fs::absolute(refs / name), run_dir / name);
    }
    for (const std::string& name : optional_reference_files(program)) {
        if (fs::exists(refs / name, ec)) link_or_copy(fs::absolute(refs / name), run_dir / name);
    }
    return {};
}

// What the program reads: the cleaned copy when the file needs mending
// first, else the file itself; data_lines, its lines when they are known.
std::string data_to_read(std::ifstream& in, const fs::path& path, const Precheck& seen, const RunSetup& setup,
                         const fs::path& run_dir, fs::path& data, std::optional<unsigned long long>& data_lines) {
    data = path;
    data_lines = seen.file_lines;
    if (!seen.needs_copy()) return {};
    data = run_dir / ("clean-" + path.filename().string());
    data_lines.reset();
    if (setup.clean_view && setup.clean_view(path, data, seen)) return {};
    in.clear();
    in.seekg(0);
    std::ofstream out(data, std::ios::binary);
    data_lines = write_clean_copy(in, out, seen);
    return data_lines ? std::string() : "cannot make the cleaned copy to validate";
}

constexpr std::size_t kErrorLimitArg = 4;

std::vector<std::string> program_arguments(const fs::path& program_path, const fs::path& data, unsigned long max_errors,
                                           Layout layout) {
    return {program_path.string(),
            data.string(),
            "-uc",
            "-w0",
            "-e" + std::to_string(max_errors),
            "-y",
            layout == Layout::comma ? "-tc" : "-tf"};
}

// --max-errors counts the records' errors alone: the program's limit
// takes in those of the line of column titles.
std::string add_title_errors(Interrupt& interrupt, std::vector<std::string>& argv, const fs::path& data,
                             const Precheck& seen, const fs::path& run_dir, const std::string& code,
                             unsigned long max_errors) {
    if (!seen.header_line || !max_errors) return {};
    const TitleCount counted = title_errors(interrupt, argv, data, seen.header_line, run_dir, code);
    if (!counted.failure.empty()) return counted.failure;
    const unsigned long titles = counted.errors;
    // The programs hold the limit in 32 bits and take more as their most.
    constexpr unsigned long kMost = 2147483647;
    argv[kErrorLimitArg] =
        "-e" + std::to_string(max_errors >= kMost - std::min(titles, kMost) ? kMost : max_errors + titles);
    return {};
}

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kBeside = false;  // the page's worker has no threads
#else
constexpr bool kBeside = true;
#endif

// How the breaches are to be formatted while the program runs, when the
// error file alone will say what is shown: no line of column titles or
// explained lines to leave out, no limit that a count of them sets.
std::optional<SpoolSetup> follow_setup(const FileResult& r, const RunSetup& setup, const fs::path& data,
                                       const Precheck& seen, const fs::path& run_dir, const std::string& code,
                                       const std::shared_future<std::vector<LineMark>>& marks) {
    if (!kBeside || !setup.follow || !setup.keep_breaches || setup.max_errors || seen.header_line ||
        !seen.explained_lines.empty() || !seen.program || !seen.layout)
        return std::nullopt;
    return SpoolSetup{*setup.follow, r.file, run_dir / (code + ".err"), run_dir / "breaches",
                      DataRead{data, *seen.program, *seen.layout}, setup.refs, marks};
}

// Whether the page's line data can be spooled while the program runs: only
// the error file decides what the page shows of its lines.
bool follow_page(const FileResult& r, const Precheck& seen, const RunSetup& setup) {
    return kBeside && setup.follow_page && r.page_wanted && !seen.header_line && seen.explained_lines.empty() &&
           !setup.max_errors && !seen.needs_copy();
}

// Only the verdicts are shown: no folder is kept or page written.
bool verdicts_only(const RunSetup& setup, const FileOutputs& outputs) {
    return !setup.keep_breaches && !outputs.keep_dir && !outputs.html;
}

// Whether nothing is to read the error file's lines after the run, as far
// as is known before it: only the verdicts are shown, and no line of column
// titles or explained line is left out. The information file may still ask
// for them.
bool lines_unread(const RunSetup& setup, const FileOutputs& outputs, const Precheck& seen) {
    return verdicts_only(setup, outputs) && !seen.header_line && seen.explained_lines.empty();
}

// What the whole check tells of the error file's lines.
enum class Unread {
    no,          // they are read after the run
    at_the_end,  // not, unless the information file asks: the file goes once it is final
    as_written,  // nor is it likely to ask, the file raising no problem: its pages go as they are written
};


Unread unread_of(const RunSetup& setup, const FileOutputs& outputs, const Precheck& seen) {
    if (!lines_unread(setup, outputs, seen)) return Unread::no;
    // A problem the check finds, or a byte the programs call illegal, is
    // often a data structure error to the program, which asks for the lines;
    // freed, they would take a second run.
    return seen.problems.empty() && seen.printable ? Unread::as_written : Unread::at_the_end;
}

// What the whole check told, once it is over.
std::optional<Unread> told(const std::shared_future<Unread>& unread) {
    if (!unread.valid() || unread.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    return unread.get();
}

// In the run's folder, an error file that nothing is to read, while it is freed.
constexpr const char* kSpentErrorFile = "spent-error-file";

// The program's information file, once it says the run is over.
std::optional<runfiles::InfoFile> final_info(const fs::path& info) {
    std::ifstream in(info, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    runfiles::InfoFile said = runfiles::InfoFile::parse(text.str());
    if (!said.get("Main", "NumberOfRecords")) return std::nullopt;
    return said;
}

// Unless the information file asks for them, the error file whose lines
// are not to be read goes: renamed at once, its pages freed by what is
// given back, beside what is left of the run, since freeing a large file's
// pages takes longer than the program's exit.
std::function<void()> remove_if_unread(const runfiles::InfoFile& said, const fs::path& err, const fs::path& spent,
                                       const std::shared_future<Unread>& unread, bool& removed) {
    if (said.get("Flags", "DataStructureError") || told(unread).value_or(Unread::no) == Unread::no) return {};
    std::error_code ec;
    fs::rename(err, spent, ec);
    if (ec) return {};
    removed = true;
    return [spent] {
        std::error_code gone;
        fs::remove(spent, gone);
    };
}

// Whether the error file holds a line after its header, which the program
// writes however clean the file; looked: its size when last looked at.
bool holds_breaches(const fs::path& err, std::uintmax_t& looked) {
    struct stat st {};
    if (::stat(err.c_str(), &st) != 0 || static_cast<std::uintmax_t>(st.st_size) == looked) return false;
    looked = static_cast<std::uintmax_t>(st.st_size);
    char head[4096];
    const int fd = ::open(err.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (n <= 0) return false;
    const void* end = std::memchr(head, '\n', static_cast<std::size_t>(n));
    // A header longer than what is read is no header.
    return !end ? n == static_cast<ssize_t>(sizeof head) : static_cast<const char*>(end) - head + 1 < n;
}

// Threads that make the page's line data beside the program's own.
constexpr unsigned kPageThreads = 6;

std::string run_program(Interrupt& interrupt, const std::vector<std::string>& argv, const fs::path& run_dir,
                        const fs::path& console, FileProgress& progress, const std::string& code,
                        const std::optional<SpoolSetup>& follow, FileResult& r, bool page, bool follow_progress,
                        bool remove_unread, const std::shared_future<Unread>& unread) {
    r.followed.reset();
    r.page_lines.reset();
    r.error_file_removed = false;
    // The text's threads make the page's line data too when both are
    // followed, so that each line is read once; the page's spool outlives them.
    std::optional<report::LineSpool> page_spool;
    std::optional<BreachSpool> spool;
    std::optional<ErrorFollower> follower;
    bool text_open = false, page_open = false;  // still taking stretches
    const bool shared = follow && page;
    if (follow || page) {
        try {
            if (page)
                page_spool.emplace(run_dir / (code + ".err"), run_dir / "page-lines.spool", shared ? 0 : kPageThreads);
            if (follow) {
                SpoolSetup both = *follow;
                if (shared) both.page = &*page_spool;
                spool.emplace(both);
            }
            text_open = spool.has_value();
            page_open = page_spool.has_value();
            follower.emplace(run_dir / (code + ".err"), runfiles::kPieceBytes, [&](const runfiles::Piece& piece) {
                if (text_open) text_open = spool->take(piece);
                if (page_open) page_open = shared ? text_open : page_spool->take(piece);
                return text_open || page_open;
            });
        } catch (const std::system_error&) {
            follower.reset();  // no thread to be had: read back after the run
            spool.reset();
            page_spool.reset();
            text_open = page_open = false;
        }
    }
    // Once the information file says the run is over, what needs only the
    // run's files is done while the program exits: the followed breaches
    // are finished, and an error file whose lines are not to be read goes.
    std::optional<std::optional<FollowedBreaches>> early_text;  // set when finished early
    std::optional<report::SpooledLines> early_page;
    bool early_whole = false;
    const auto finish_early = [&] {
        early_whole = follower->finish();
        std::optional<FollowedBreaches> text;
        if (spool) text = spool->finish(early_whole && text_open);
        if (page_spool && early_whole && page_open) early_page = page_spool->finish();
        early_text = std::move(text);
    };
    const bool removing = remove_unread && unread.valid();
    // Declared before the watch that uses it.
    std::optional<FreedAsWritten> freeing;
    if (removing) freeing.emplace(run_dir / (code + ".err"));
    std::optional<RunSettled> settled;
    if (kBeside && (follower || removing)) {
        try {
            settled.emplace(
                run_dir, code + ".INF",
                [&](std::function<void()>& then) {
                    const std::optional<runfiles::InfoFile> said = final_info(run_dir / (code + ".INF"));
                    if (!said) return false;
                    if (follower) finish_early();
                    if (removing)
                        then = remove_if_unread(*said, run_dir / (code + ".err"), run_dir / kSpentErrorFile, unread,
                                                r.error_file_removed);
                    return true;
                },
                [&, err = run_dir / (code + ".err"), looked = std::uintmax_t(0)]() mutable {
                    // Followed breaches leave something to finish early
                    // only once there are any.
                    if (follower) return holds_breaches(err, looked);
                    // The error file alone to see to: freed as it grows,
                    // with no watch to let go of at the end, or renamed
                    // aside whenever the information file allows when the
                    // check named a problem; with its lines read, neither.
                    const std::optional<Unread> said = told(unread);
                    if (said == Unread::as_written) freeing->written();
                    return said == Unread::at_the_end;
                },
                // Without breaches the followed run still finishes early,
                // its information file looked at rather than watched.
                follower.has_value());
        } catch (const std::system_error&) {
            // All is done after the program's exit.
        }
    }
    ProgressRows rows(progress.lines_done);
    const std::function<void(std::string_view)> on_rows = [&](std::string_view t) { rows.feed(t); };
    progress.started = true;
    progress.started.notify_all();
    ChildResult child = run_child(interrupt, argv, run_dir, console, follow_progress ? on_rows : nullptr);
    if (settled) settled->finish();
    if (freeing) {
        freeing->close();
        // Its lines are gone: should they be wanted, the program runs again.
        if (freeing->freed()) r.error_file_removed = true;
    }
    std::string failure = run_failure(child, console, argv[0], code);
    if (follower && early_text) {
        // Taken only if the error file is still the one finished, and no longer.
        if (early_whole && follower->finish() && failure.empty()) {
            r.followed = std::move(*early_text);
            r.page_lines = std::move(early_page);
        }
    } else if (follower) {
        const bool whole = follower->finish() && failure.empty();
        if (spool) r.followed = spool->finish(whole && text_open);
        if (page_spool && whole && page_open) r.page_lines = page_spool->finish();
    }
    return failure;
}

// The run's files read back; incomplete when they cannot be read whole.
// data_lines: those of the file the program read, when the pre-check or
// the cleaned copy counted them. Nothing when the lines are wanted and
// the error file was removed.
std::optional<runfiles::RunReport> read_run(const fs::path& run_dir, const std::string& code, const Precheck& seen,
                                            bool page, const std::optional<report::SpooledLines>& spooled,
                                            std::optional<unsigned long long> data_lines, bool removed) {
    runfiles::RunReport run;
    try {
        if (spooled) {
            runfiles::LoadOptions load{std::nullopt, code, true, seen.header_line, seen.explained_lines, true,
                                       data_lines, spooled->counted};
            return runfiles::load_run(run_dir, load);
        }
        // Without titles, structure errors or a page, the information
        // file has every count, and the lines are read once, to be written.
        runfiles::LoadOptions load{std::nullopt, code, true, seen.header_line, seen.explained_lines, false,
                                   data_lines, nullptr};
        run = runfiles::load_run(run_dir, load);
        if (seen.header_line || page || !seen.explained_lines.empty() ||
            run.info_value("Flags", "DataStructureError")) {
            if (removed) return std::nullopt;
            load.read_lines = true;
            run = runfiles::load_run(run_dir, load);
        }
    } catch (const runfiles::LoadError&) {
        run = {};
    }
    return run;
}

// In the run's folder, the page that --html replaced, while it is freed.
constexpr const char* kReplacedPage = "replaced-page";

// The page made from its spooled lines on a thread of its own, which then
// removes the files only the page read; the run's folder stays until then.
// The error file is read for the page's first rows: rows_read is ready once
// it is read no more (or the page failed before).
std::shared_ptr<PageBeside> page_beside(runfiles::RunReport run, const fs::path& page, int cancel_fd,
                                        report::SpooledLines spooled, const fs::path& replaced,
                                        std::shared_ptr<TempDir> dir, std::shared_future<void>& rows_read) {
    auto beside = std::make_shared<PageBeside>();
    auto rows = std::make_shared<std::promise<void>>();
    rows_read = rows->get_future().share();
    beside->thread = std::thread([b = beside.get(), run = std::move(run), page, cancel_fd,
                                  spooled = std::move(spooled), replaced, dir = std::move(dir), rows]() mutable {
        bool told = false;
        const auto tell = [&] {
            if (!told) rows->set_value();
            told = true;
        };
        try {
            spooled.rows_read = tell;
            write_page_of(page, run, cancel_fd, &spooled, replaced);
        } catch (const std::bad_alloc&) {
            b->fatal = std::current_exception();
        } catch (const std::exception& e) {
            try {
                b->failure = std::string("--html: ") + e.what();
            } catch (...) {
                b->fatal = std::current_exception();
            }
        }
        tell();
        try {
            remove_side_by_side({spooled.file, replaced});
        } catch (...) {
            // memory: one after the other, as the folder would
            std::error_code ec;
            fs::remove(spooled.file, ec);
            fs::remove(replaced, ec);
        }
    });
    return beside;
}

// The file was checked: a page or kept file that cannot be written does
// not take its verdict away.
void write_outputs(FileResult& r, const fs::path& run_dir, const std::string& file, const std::string& code,
                   const RunSetup& setup, const FileOutputs& outputs, Interrupt& interrupt,
                   std::optional<report::SpooledLines>& spooled, const std::shared_ptr<TempDir>& dir) {
    try {
        if (outputs.keep_dir) {
            // A report of the kept folder then says what this run says.
            runfiles::write_front_end_file(run_dir, front_end_facts(r, file, setup.command));
            keep_run_files(run_dir, {code + ".err", code + ".INF", runfiles::kFrontEndFileName}, *outputs.keep_dir);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        r.output_failures.push_back(std::string("--keep: ") + e.what());
    }
    try {
        if (outputs.html && setup.page_beside && spooled && r.followed) {
            runfiles::RunReport run = page_report(r, file, setup.refs_note, setup.command);
            try {
                r.page_beside = page_beside(std::move(run), *outputs.html, interrupt.wake_fd(), *spooled,
                                            run_dir / kReplacedPage, dir, r.followed->page_rows);
            } catch (const std::system_error&) {
                r.page_beside.reset();  // no thread to be had
                r.followed->page_rows = {};
            }
            if (r.page_beside) return;
            run = page_report(r, file, setup.refs_note, setup.command);
            write_page_of(*outputs.html, run, interrupt.wake_fd(), &*spooled, run_dir / kReplacedPage);
        } else if (outputs.html) {
            write_report_page(*outputs.html, r, file, setup.refs_note, setup.command, interrupt.wake_fd(),
                              spooled ? &*spooled : nullptr, run_dir / kReplacedPage);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        r.output_failures.push_back(std::string("--html: ") + e.what());
    }
}

const std::optional<fs::path>& program_path_of(const RunSetup& setup, Program program) {
    return program == Program::contract ? setup.contract_program : setup.staff_program;
}

// The errors of the column titles counted, then the program's run: empty,
// or why either failed.
std::string run_on(Interrupt& interrupt, std::vector<std::string>& argv, const fs::path& data, const Precheck& seen,
                   const fs::path& run_dir, const fs::path& console, FileProgress& progress, const RunSetup& setup,
                   FileResult& r, const std::shared_future<std::vector<LineMark>>& marks = {},
                   const std::shared_future<Unread>& unread = {}) {
    const std::string code = program_code(*seen.program);
    if (std::string why = add_title_errors(interrupt, argv, data, seen, run_dir, code, setup.max_errors);
        !why.empty())
        return why;
    return run_program(interrupt, argv, run_dir, console, progress, code,
                       follow_setup(r, setup, data, seen, run_dir, code, marks), r, follow_page(r, seen, setup),
                       setup.follow_progress, setup.remove_unread, unread);
}

// When the first and last lines tell how the program is to run, it runs at
// once, the whole pre-check beside it; the run stands when the whole check
// agrees, and is undone when not. Fills in seen; gives the run's outcome
// (as run_on) when it stands, else nothing.
std::optional<std::string> run_beside_precheck(const fs::path& path, std::istream& in, const RunSetup& setup,
                                               const FileOutputs& outputs, const fs::path& run_dir,
                                               const fs::path& console, FileProgress& progress,
                                               Interrupt& interrupt, Precheck& seen,
                                               std::optional<std::string>& linked, std::vector<std::string>& argv,
                                               FileResult& r) {
    const std::optional<Precheck> start = kBeside ? precheck_start(path, setup.program, setup.layout) : std::nullopt;
    if (start && start->unreadable) {
        seen = *start;
        return std::nullopt;
    }
    // The reference files linked for the program the first lines named, when the whole check names another.
    const auto unlink_other = [&] {
        if (!start || !linked || seen.program == start->program) return;
        std::error_code ec;
        for (const auto& names : {required_reference_files(*start->program), optional_reference_files(*start->program)})
            for (const std::string& name : names) fs::remove(run_dir / name, ec);
        linked.reset();
    };
    if (!start || !program_path_of(setup, *start->program) ||
        !(linked = link_reference_files(*start->program, setup.refs, run_dir))->empty()) {
        seen = precheck_file(path, in, setup.program, setup.layout);
        unlink_other();
        return std::nullopt;
    }
    std::optional<std::string> ran;
    std::exception_ptr whole_failed, run_failed;
    // The check's line starts go to the text's columns as soon as its block
    // scan is over; always given, if only as none, so that nothing waits on them.
    std::promise<std::vector<LineMark>> marked;
    const std::shared_future<std::vector<LineMark>> marks = marked.get_future().share();
    bool given = false;
    const auto give = [&](std::vector<LineMark> m) {
        if (given) return;
        marked.set_value(std::move(m));
        given = true;
    };
    // Whether the error file's lines go unread, once the whole check knows.
    std::promise<Unread> unread_known;
    const std::shared_future<Unread> unread = unread_known.get_future().share();
    bool unread_told = false;
    const auto tell = [&](Unread value) {
        if (unread_told) return;
        unread_known.set_value(value);
        unread_told = true;
    };
    const auto check_whole = [&] {
        try {
            PlainScanOptions options;
            options.marks = true;
            options.marked = give;
            options.printable = verdicts_only(setup, outputs);  // else no use
            seen = precheck_file(path, in, setup.program, setup.layout, options);
            progress.bytes = seen.bytes;
            progress.lines = seen.lines;
            tell(unread_of(setup, outputs, seen));
        } catch (...) {
            whole_failed = std::current_exception();
        }
        try {
            give({});
            tell(Unread::no);
        } catch (...) {
        }
    };
    class Joined {
    public:
        explicit Joined(std::thread t) : thread_(std::move(t)) {}
        ~Joined() { thread_.join(); }
        Joined(const Joined&) = delete;
        Joined& operator=(const Joined&) = delete;

    private:
        std::thread thread_;
    };
    std::optional<Joined> whole;
    try {
        whole.emplace(std::thread(check_whole));
    } catch (const std::system_error&) {
        check_whole();  // no thread to be had: the check comes first, as for a small file
        if (whole_failed) std::rethrow_exception(whole_failed);
        unlink_other();
        return std::nullopt;
    }
    try {
        argv = program_arguments(*program_path_of(setup, *start->program), path, setup.max_errors, *start->layout);
        ran = run_on(interrupt, argv, path, *start, run_dir, console, progress, setup, r, marks, unread);
    } catch (...) {
        run_failed = std::current_exception();
    }
    whole.reset();
    if (whole_failed) std::rethrow_exception(whole_failed);
    if (same_run(*start, seen) && !in.bad()) {
        if (run_failed) std::rethrow_exception(run_failed);
        return ran;
    }
    // The run that follows must start without this one's files.
    const std::string code = program_code(*start->program);
    std::error_code ec;
    for (const char* suffix : {".err", ".INF"}) fs::remove(run_dir / (code + suffix), ec);
    r.followed.reset();
    r.page_lines.reset();
    r.error_file_removed = false;
    unlink_other();
    return std::nullopt;
}

// The cached pages of the page that --html is to replace, dropped on a
// thread of its own while the file is checked, so that replacing a large
// page later frees little.
class OldPageDropped {
public:
    explicit OldPageDropped(const std::optional<fs::path>& page) {
        if (!page) return;
        try {
            thread_ = std::thread([page = *page] { common::drop_cached(page); });
        } catch (const std::exception&) {
            // no thread to be had: freed when replaced
        }
    }
    ~OldPageDropped() {
        if (thread_.joinable()) thread_.join();
    }
    OldPageDropped(const OldPageDropped&) = delete;
    OldPageDropped& operator=(const OldPageDropped&) = delete;

private:
    std::thread thread_;
};

FileResult check_file(const std::string& file, const RunSetup& setup, const FileOutputs& outputs,
                      FileProgress& progress, Interrupt& interrupt) {
    FileResult r;
    r.file = file;
    r.page_wanted = outputs.html.has_value();
    try {
        const OldPageDropped dropped(outputs.html);
        auto kept_dir = std::make_shared<TempDir>(interrupt);
        const fs::path& run_dir = kept_dir->path();
        fs::path path;
        if (std::string why = locate_data(file, run_dir, progress, interrupt, path); !why.empty())
            return not_run(r, why);
        std::ifstream in(path, std::ios::binary);
        if (!in) return not_run(r, std::string("cannot read it: ") + std::strerror(errno));

        Precheck seen;
        std::optional<std::string> linked;  // why the reference files could not be linked, once tried
        std::vector<std::string> argv;
        const fs::path console = run_dir / "console.txt";
        std::optional<std::string> ran = run_beside_precheck(path, in, setup, outputs, run_dir, console, progress,
                                                             interrupt, seen, linked, argv, r);
        if (in.bad() || seen.unreadable) return not_run(r, "cannot read it to the end");
        take_precheck(r, seen, progress);
        if (seen.meaningless || !seen.program || !seen.layout) {
            r.outcome = Outcome::failed;
            return r;
        }
        const Program program = *seen.program;
        const std::string code = program_code(program);
        note_guessed_layout(r, setup, *seen.layout);
        const auto& program_path = program_path_of(setup, program);
        if (!program_path)
            return not_run(r, std::string("the ") + program_name(program) + " program " + code +
                                  " was not found beside validate-return or on PATH");
        if (!linked) linked = link_reference_files(program, setup.refs, run_dir);
        if (!linked->empty()) return not_run(r, *linked);
        fs::path data = path;
        std::optional<unsigned long long> data_lines = seen.file_lines;
        if (!ran) {
            if (std::string why = data_to_read(in, path, seen, setup, run_dir, data, data_lines); !why.empty())
                return not_run(r, why);
            argv = program_arguments(*program_path, data, setup.max_errors, *seen.layout);
            ran = run_on(interrupt, argv, data, seen, run_dir, console, progress, setup, r);
        }
        if (!ran->empty()) return not_run(r, *ran);
        std::optional<report::SpooledLines> spooled = std::move(r.page_lines);
        r.page_lines.reset();
        r.page_followed = spooled.has_value();
        std::optional<runfiles::RunReport> read =
            read_run(run_dir, code, seen, outputs.html.has_value(), spooled, data_lines, r.error_file_removed);
        if (!read) {
            // The information file asks for the lines of an error file
            // removed early: the program runs again and keeps it.
            std::error_code ec;
            for (const char* suffix : {".err", ".INF"}) fs::remove(run_dir / (code + suffix), ec);
            if (std::string why = run_on(interrupt, argv, data, seen, run_dir, console, progress, setup, r);
                !why.empty())
                return not_run(r, why);
            r.error_file_removed = true;
            read = read_run(run_dir, code, seen, outputs.html.has_value(), spooled, data_lines, false);
        }
        runfiles::RunReport run = std::move(*read);
        if (!run.complete()) {
            std::string why = console_reason(console, argv[0]);
            return not_run(r, "the " + code + " run failed" + (why.empty() ? "" : ": " + why));
        }

        r.validated = true;
        r.data_read = data;
        take_run(r, std::move(run), seen.header_line, setup.strict);
        r.explained_lines = seen.explained_lines;
        name_structure_mistakes(r, data);
        write_outputs(r, run_dir, file, code, setup, outputs, interrupt, spooled, kept_dir);
        // The page is written: its line data, and the page it replaced,
        // would otherwise be freed one after the other, with the folder.
        if (r.followed && !r.page_beside) {
            if (spooled) r.followed->spent.push_back(spooled->file);
            std::error_code ec;
            if (outputs.html && fs::exists(run_dir / kReplacedPage, ec))
                r.followed->spent.push_back(run_dir / kReplacedPage);
        }
        if (setup.keep_breaches)
            r.run_dir = std::move(kept_dir);
        else
            r.report.reset();
    } catch (const std::bad_alloc&) {
        throw;  // the whole run ends
    } catch (const std::exception& e) {
        return not_run(r, e.what());
    }
    return r;
}

// The kept folder of a file that was not validated says why, in place of
// an earlier run's files.
void keep_why_not(const FileResult& r, const fs::path& keep_dir, Interrupt& interrupt) {
    TempDir dir(interrupt);
    {
        std::ofstream note(dir.path() / kNotValidatedName, std::ios::binary);
        note << r.file << ": " << not_validated_text(r) << "\n";
        for (const Problem& p : r.problems)
            note << r.file << ":" << p.line << ": " << p.text << "; fix: " << p.fix << "\n";
        if (!note.flush()) throw std::runtime_error("cannot write " + (dir.path() / kNotValidatedName).string());
    }
    keep_run_files(dir.path(), {kNotValidatedName}, keep_dir);
}

}  // namespace

FileResult validate_file(const std::string& file, const RunSetup& setup, const FileOutputs& outputs,
                         FileProgress& progress, Interrupt& interrupt) {
    FileResult r = check_file(file, setup, outputs, progress, interrupt);
    if (r.validated || interrupt.signal()) return r;
    try {
        if (outputs.keep_dir) keep_why_not(r, *outputs.keep_dir, interrupt);
    } catch (const std::exception& e) {
        r.output_failures.push_back(std::string("--keep: ") + e.what());
    }
    try {
        if (outputs.html)
            write_report_page(*outputs.html, r, file, setup.refs_note, setup.command, interrupt.wake_fd());
    } catch (const std::exception& e) {
        r.output_failures.push_back(std::string("--html: ") + e.what());
    }
    return r;
}

}  // namespace vr
