// validate-return: validates data files through the installed validator
// programs, with the defaults a person wants.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "interrupt.hpp"
#include "locate.hpp"
#include "output.hpp"
#include "progress.hpp"
#include "reference_data.hpp"
#include "temp_dir.hpp"
#include "validate_file.hpp"
#include "version.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kExitPassed = 0, kExitFailed = 1, kExitUsage = 2, kExitNotRun = 3;

struct Options {
    std::vector<std::string> files;
    std::string program, layout, refs, keep, html;
    vr::Format format = vr::Format::text;
    unsigned long max_errors = 0;
    unsigned jobs = 0;
    bool quiet = false, strict = false, version = false;
    std::vector<std::string> command;  // as typed, for the page and kept folders
};

int fail_setup(const std::string& message) {
    std::fprintf(stderr, "validate-return: %s\n", message.c_str());
    return kExitNotRun;
}

// One page per file; with several files each page is named after its file.
// What a page or kept folder of the file is named after: standard input
// has no name of its own.
std::string name_of(const std::string& file) {
    return file == "-" ? "standard-input" : fs::path(file).filename().string();
}

std::optional<fs::path> page_for(const Options& o, const std::string& file) {
    if (o.html.empty()) return std::nullopt;
    fs::path page = o.html;
    if (o.files.size() == 1) return page;
    return page.parent_path() / (page.stem().string() + "-" + name_of(file) + page.extension().string());
}

std::optional<fs::path> keep_for(const Options& o, const std::string& file) {
    if (o.keep.empty()) return std::nullopt;
    return fs::path(o.keep) / name_of(file);
}

// Standard output is a pipe whose reader has gone (| head).
bool reader_gone() {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR);
}

// Whether what reaches standard output and standard error can be seen in
// the order it was written: both go to one file, pipe or terminal. Nothing
// written to /dev/null is seen at all.
bool outputs_meet() {
    struct stat out {}, err {};
    if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return true;
    const auto unseen = [](const struct stat& st) {
        return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 && minor(st.st_rdev) == 3;
    };
    if (unseen(out) || unseen(err)) return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

vr::RunSetup run_setup(const Options& o, const vr::Programs& programs, const fs::path& refs,
                       const vr::ReferenceData& refdata) {
    vr::RunSetup setup;
    setup.contract_program = programs.contract;
    setup.staff_program = programs.staff;
    setup.refs = refs;
    setup.refs_note = refdata.note();
    if (!o.program.empty()) setup.program = o.program == "contract" ? vr::Program::contract : vr::Program::staff;
    if (!o.layout.empty()) setup.layout = o.layout == "comma" ? vr::Layout::comma : vr::Layout::fixed;
    setup.max_errors = o.max_errors;
    setup.strict = o.strict;
    setup.keep_breaches = !o.quiet;
    setup.follow = o.format;
    setup.follow_progress = vr::ProgressBar::wanted();
    setup.command = o.command;
    // A page that fails says so after the breaches written beside it.
    setup.page_beside = !outputs_meet();
    return setup;
}

std::uintmax_t total_size(const std::vector<std::string>& files) {
    std::uintmax_t total = 0;
    for (const std::string& f : files) {
        std::error_code ec;
        std::uintmax_t size = fs::file_size(f, ec);
        if (!ec) total += size;
    }
    return total;
}

// The files' results, handed from the workers to the writer in the order
// the files were given.
struct Handover {
    explicit Handover(std::size_t n) : progress(n), results(n), out_of_memory(n, 0) {}

    void done(std::size_t i) {
        progress[i].started = true;
        progress[i].started.notify_all();
        {
            std::lock_guard<std::mutex> lock(mutex);
            progress[i].done = true;
        }
        cv.notify_all();
    }
    void wait_for(std::size_t i) {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return progress[i].done.load(); });
    }

    std::deque<vr::FileProgress> progress;
    std::vector<vr::FileResult> results;
    std::vector<char> out_of_memory;
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> abandon{false};
};

void validate_files(Handover& h, const Options& o, const vr::RunSetup& setup, vr::Interrupt& interrupt) {
    for (std::size_t i; (i = h.next++) < o.files.size();) {
        try {
            if (!interrupt.signal() && !h.abandon)
                h.results[i] = vr::validate_file(o.files[i], setup, {keep_for(o, o.files[i]), page_for(o, o.files[i])},
                                                 h.progress[i], interrupt);
        } catch (...) {
            h.out_of_memory[i] = 1;  // all that reaches this far
        }
        h.done(i);
    }
}

// Whatever ends the run early (memory, a thread that cannot start), the
// workers finish the file they hold and start no other.
class Workers {
public:
    explicit Workers(std::atomic<bool>& abandon) : abandon_(abandon) {}
    ~Workers() {
        abandon_ = true;
        join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    template <class Work>
    void start(std::size_t count, Work work) {
        threads_.reserve(count);
        for (std::size_t j = 0; j < count; ++j) threads_.emplace_back(work);
    }
    void join() {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    std::atomic<bool>& abandon_;
    std::vector<std::thread> threads_;
};

int output_failed(const vr::FileResult& r, const std::string& why) {
    std::fprintf(stderr, "validate-return: %s: %s\n", vr::visible(r.file).c_str(), vr::visible(why).c_str());
    return kExitNotRun;
}

// The exit status once this file's verdict is taken in. A file not checked
// says why once, in its verdict on standard output.
int take_verdict(int status, const vr::FileResult& r) {
    if (r.outcome == vr::Outcome::not_run) {
        status = kExitNotRun;
    } else if (r.outcome == vr::Outcome::failed && status == kExitPassed) {
        status = kExitFailed;
    }
    for (const std::string& why : r.output_failures) status = output_failed(r, why);
    return status;
}

// Writes each file's results as soon as they and those before them are
// done; returns the exit status they make.
int write_results(Handover& h, vr::ResultWriter& writer, vr::ProgressBar& bar, std::mutex& terminal,
                  vr::Interrupt& interrupt) {
    int status = kExitPassed;
    for (std::size_t i = 0; i < h.results.size(); ++i) {
        h.wait_for(i);
        if (interrupt.signal()) continue;
        if (h.out_of_memory[i]) throw std::bad_alloc();
        const vr::FileResult& r = h.results[i];
        std::lock_guard<std::mutex> screen(terminal);
        bar.clear();
        status = take_verdict(status, r);
        writer.file(r);
        if (r.page_beside) {
            r.page_beside->wait();
            if (r.page_beside->fatal) std::rethrow_exception(r.page_beside->fatal);
            if (!r.page_beside->failure.empty()) status = output_failed(r, r.page_beside->failure);
        }
        h.results[i] = {};  // written: its breaches need no memory now
        // A reader that stopped early (| head) ends the run quietly, as for other tools.
        if (!std::cout && reader_gone()) interrupt.request(SIGPIPE);
    }
    return status;
}

int end_run(int status, vr::ResultWriter& writer, vr::Interrupt& interrupt) {
    if (int sig = interrupt.signal()) {
        if (sig != SIGPIPE) std::fprintf(stderr, "validate-return: interrupted\n");
        return 128 + sig;
    }
    writer.end(status);
    // Verdicts lost to a full disk must not read as a pass.
    if (!std::cout.flush()) {
        if (reader_gone()) return 128 + SIGPIPE;
        std::fprintf(stderr, "validate-return: cannot write the results to standard output\n");
        return kExitNotRun;
    }
    return status;
}

int validate_all(const Options& o, const vr::RunSetup& setup, const vr::ReferenceData& refdata,
                 vr::Interrupt& interrupt) {
    Handover handover(o.files.size());
    std::mutex terminal;
    vr::ProgressBar bar(handover.progress, total_size(o.files), terminal);
    Workers workers(handover.abandon);
    const unsigned jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    // The folders of runs that were killed are removed once the first
    // file's program has started: reading the folder of temporary files
    // would hold up the making of its run's folder in there.
    const auto remove_orphans = [&] {
        handover.progress.front().started.wait(false);
        vr::remove_orphaned_temp_dirs();
    };
    if (o.files.size() == 1) {
        // One file is validated on this thread: a worker's start and the
        // hand-over of its result would only add to the run.
        bool beside = true;
        try {
            workers.start(1, [&] {
                try {
                    remove_orphans();
                } catch (...) {
                    // out of memory: the next run removes them
                }
            });
        } catch (const std::system_error&) {
            beside = false;  // no thread to be had
        }
        validate_files(handover, o, setup, interrupt);
        if (!beside) remove_orphans();
    } else {
        workers.start(std::min<std::size_t>(jobs, o.files.size()), [&] { validate_files(handover, o, setup, interrupt); });
        remove_orphans();
    }

    vr::ResultWriter writer(std::cout, o.format, o.quiet, refdata, STDOUT_FILENO);
    writer.begin();
    const int status = write_results(handover, writer, bar, terminal, interrupt);
    workers.join();
    bar.stop();
    return end_run(status, writer, interrupt);
}

// --refs, else the installed data. Only the versions can be had without it.
std::optional<fs::path> reference_folder(const Options& o, bool& missing) {
    std::error_code ec;
    missing = false;
    if (o.refs.empty()) return vr::find_reference_dir();
    if (fs::is_directory(o.refs, ec)) return fs::absolute(o.refs);
    missing = true;
    return std::nullopt;
}

int run(const Options& o, vr::Interrupt& interrupt) {
    const vr::Programs programs{vr::find_program(vr::Program::contract), vr::find_program(vr::Program::staff)};
    bool refs_missing = false;
    const std::optional<fs::path> refs = reference_folder(o, refs_missing);
    if (refs_missing && !o.version) return fail_setup("reference folder " + o.refs + " not found (--refs)");
    if (o.version) {
        vr::print_version(std::cout, programs, refs, interrupt);
        return kExitPassed;
    }
    if (!refs)
        return fail_setup(
            "no reference data found beside validate-return or under its install prefix; give --refs DIR");
    const vr::ReferenceData refdata = vr::look_at_reference_data(*refs);
    // On every run, wherever the results go.
    if (refdata.example_set)
        std::fprintf(stderr, "validate-return: note: reference data %s: %s\n", refdata.describe().c_str(),
                     vr::ReferenceData::example_warning());
    return validate_all(o, run_setup(o, programs, *refs, refdata), refdata, interrupt);
}

// Fills o from the command line; an exit status when the run ends here
// (help, or a command line that cannot be run).
std::optional<int> parse_command_line(int argc, char** argv, Options& o) {
    // The library's own range check words a failure as a floating-point range.
    const CLI::Validator kAtLeastOne(
        [](const std::string& text) {
            return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
                           text.find_first_not_of('0') != std::string::npos
                       ? std::string()
                       : "must be a whole number of 1 or more, not " + text;
        },
        "");
    const CLI::Validator kWholeNumber(
        [](const std::string& text) {
            return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos
                       ? std::string()
                       : "must be a whole number (0 for no limit), not " + text;
        },
        "");
    CLI::App app{
        "Validates contract (93042) and staff (93041) record files with the installed validator programs.\n"
        "Prints a verdict per file and every breach as FILE:LINE:COL: error: FIELD (NN) rule NNNNN: text [value].\n"
        "Exit status: 0 all passed, 1 some file failed, 2 bad command line, 3 a file could not be checked.",
        "validate-return"};
    app.add_option("FILE", o.files, "data files to validate (- for standard input)")->type_name("");
    app.add_option("--program", o.program, "contract or staff (default: from the first record)")
        ->check(CLI::IsMember({"contract", "staff"}).description(""))
        ->type_name("contract|staff");
    app.add_option("--layout", o.layout, "comma or fixed (default: from the first line)")
        ->check(CLI::IsMember({"comma", "fixed"}).description(""))
        ->type_name("comma|fixed");
    app.add_option("--refs", o.refs, "folder of reference data (default: the installed data)")->type_name("DIR");
    app.add_option("--max-errors", o.max_errors,
                   "stop each file after N errors (default, or 0: check the whole file)")
        ->check(kWholeNumber)
        ->type_name("N");
    app.add_option("--keep", o.keep, "keep each run's error and information files in DIR/<file name>/")
        ->type_name("DIR");
    app.add_option("--html", o.html,
                   "write the report page of the run to FILE (several files: one page each, named after FILE and "
                   "the data file: r.html gives r-<data file>.html)")
        ->type_name("FILE");
    std::string format = "text";
    app.add_option("--format", format, "text, json or csv (default text)")
        ->check(CLI::IsMember({"text", "json", "csv"}).description(""))
        ->type_name("text|json|csv");
    app.add_option("-j,--jobs", o.jobs, "files validated side by side (default: one per core)")
        ->check(kAtLeastOne)
        ->type_name("N");
    app.add_flag("-q,--quiet", o.quiet, "print the verdicts only");
    app.add_flag("--strict", o.strict, "fail files that have warnings");
    app.add_flag("-V,--version", o.version, "print the versions of this program, the engine and the rules");
    try {
        app.parse(argc, argv);
        o.command.assign(argv, argv + argc);
        if (o.files.empty() && !o.version) throw CLI::RequiredError("FILE");
        if (std::count(o.files.begin(), o.files.end(), "-") > 1)
            throw CLI::ValidationError("FILE", "standard input (-) can be read only once; give - once");
        o.format = format == "json" ? vr::Format::json : format == "csv" ? vr::Format::csv : vr::Format::text;
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return kExitPassed;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "validate-return: %s\n(see validate-return --help)\n", e.what());
        return kExitUsage;
    }
    return std::nullopt;
}

// Both name what they write after the file's name alone; two files of
// one name would write the same place, at the same time. A page written
// over a data file would destroy the records it reports on.
bool outputs_apart(const Options& o) {
    const char* per_name = !o.keep.empty() ? "--keep" : !o.html.empty() && o.files.size() > 1 ? "--html" : nullptr;
    if (per_name) {
        std::set<std::string> names;
        for (const std::string& f : o.files) {
            if (!names.insert(name_of(f)).second) {
                std::fprintf(stderr, "validate-return: %s: two files are named %s; check them in separate runs\n",
                             per_name, vr::visible(name_of(f)).c_str());
                return false;
            }
        }
    }
    for (const std::string& f : o.files) {
        std::error_code ec;
        for (const std::string& g : o.files) {
            const std::optional<fs::path> page = page_for(o, g);
            if (page && f != "-" && fs::equivalent(*page, f, ec)) {
                std::fprintf(stderr, "validate-return: --html: the page %s would replace the data file %s\n",
                             vr::visible(page->string()).c_str(), vr::visible(f).c_str());
                return false;
            }
        }
    }
    return true;
}

int start(int argc, char** argv) {
    // Standard output is written only through std::cout: its own buffer is
    // faster than one shared with stdio.
    std::ios::sync_with_stdio(false);
    Options o;
    if (const std::optional<int> ended = parse_command_line(argc, argv, o)) return *ended;
    if (!outputs_apart(o)) return kExitUsage;
    try {
        vr::Interrupt interrupt;
        const int status = run(o, interrupt);
        interrupt.finished();
        return status;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return fail_setup(e.what());
    }
}

}  // namespace

// Memory can run out anywhere, the parsing of the command line included:
// the run then ends, its temporary folders removed on the way out.
int main(int argc, char** argv) {
    try {
        return start(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("validate-return: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "validate-return: %s\n", e.what());
    }
    return kExitNotRun;
}
