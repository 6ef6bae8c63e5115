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

int run(const Options& o, vr::Interrupt& interrupt) {
    vr::Programs programs{vr::find_program(vr::Program::contract), vr::find_program(vr::Program::staff)};
    std::optional<fs::path> refs;
    std::error_code ec;
    if (!o.refs.empty()) {
        if (!fs::is_directory(o.refs, ec)) {
            if (o.version)
                refs.reset();
            else
                return fail_setup("reference folder " + o.refs + " not found (--refs)");
        } else {
            refs = fs::absolute(o.refs);
        }
    } else {
        refs = vr::find_reference_dir();
    }
    if (o.version) {
        vr::print_version(std::cout, programs, refs, interrupt);
        return kExitPassed;
    }
    if (!refs)
        return fail_setup(
            "no reference data found beside validate-return or under its install prefix; give --refs DIR");

    vr::RunSetup setup;
    setup.contract_program = programs.contract;
    setup.staff_program = programs.staff;
    setup.refs = *refs;
    const vr::ReferenceData refdata = vr::look_at_reference_data(*refs);
    // On every run, wherever the results go.
    if (refdata.example_set)
        std::fprintf(stderr, "validate-return: note: reference data %s: %s\n", refdata.describe().c_str(),
                     vr::ReferenceData::example_warning());
    setup.refs_note = "Reference data: " + refdata.describe() +
                      (refdata.example_set ? std::string("; ") + vr::ReferenceData::example_warning() : "") + ".";
    if (!o.program.empty()) setup.program = o.program == "contract" ? vr::Program::contract : vr::Program::staff;
    if (!o.layout.empty()) setup.layout = o.layout == "comma" ? vr::Layout::comma : vr::Layout::fixed;
    setup.max_errors = o.max_errors;
    setup.strict = o.strict;
    setup.keep_breaches = !o.quiet;
    setup.command = o.command;

    const std::size_t n = o.files.size();
    std::deque<vr::FileProgress> progress(n);
    std::vector<vr::FileResult> results(n);
    std::uintmax_t total_bytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uintmax_t size = fs::file_size(o.files[i], ec);
        if (!ec) total_bytes += size;
    }

    std::mutex terminal, done_mutex;
    std::condition_variable done_cv;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> abandon{false};
    std::vector<char> out_of_memory(n, 0);
    auto worker = [&] {
        for (std::size_t i; (i = next++) < n;) {
            try {
                if (!interrupt.signal() && !abandon)
                    results[i] = vr::validate_file(o.files[i], setup,
                                                   {keep_for(o, o.files[i]), page_for(o, o.files[i])}, progress[i],
                                                   interrupt);
            } catch (...) {
                out_of_memory[i] = 1;  // all that reaches this far
            }
            {
                std::lock_guard<std::mutex> lock(done_mutex);
                progress[i].done = true;
            }
            done_cv.notify_all();
        }
    };
    const unsigned jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    vr::ProgressBar bar(progress, total_bytes, terminal);
    std::vector<std::thread> workers;
    // Whatever ends the run early (memory, a thread that cannot start), the
    // workers finish the file they hold and start no other.
    struct JoinAll {
        std::vector<std::thread>& threads;
        std::atomic<bool>& abandon;
        ~JoinAll() {
            abandon = true;
            for (std::thread& t : threads)
                if (t.joinable()) t.join();
        }
    } join_all{workers, abandon};
    workers.reserve(std::min<std::size_t>(jobs, n));
    for (unsigned j = 0; j < std::min<std::size_t>(jobs, n); ++j) workers.emplace_back(worker);

    vr::ResultWriter writer(std::cout, o.format, o.quiet, refdata);
    writer.begin();
    int status = kExitPassed;
    for (std::size_t i = 0; i < n; ++i) {
        {
            std::unique_lock<std::mutex> lock(done_mutex);
            done_cv.wait(lock, [&] { return progress[i].done.load(); });
        }
        if (interrupt.signal()) continue;
        if (out_of_memory[i]) throw std::bad_alloc();
        const vr::FileResult& r = results[i];
        std::lock_guard<std::mutex> screen(terminal);
        bar.clear();
        // A file not checked says why once, in its verdict on standard output.
        if (r.outcome == vr::Outcome::not_run) {
            status = kExitNotRun;
        } else if (r.outcome == vr::Outcome::failed && status == kExitPassed) {
            status = kExitFailed;
        }
        for (const std::string& why : r.output_failures) {
            std::fprintf(stderr, "validate-return: %s: %s\n", vr::visible(r.file).c_str(), vr::visible(why).c_str());
            status = kExitNotRun;
        }
        writer.file(r);
        results[i] = {};  // written: its breaches need no memory now
        // A reader that stopped early (| head) ends the run quietly, as for other tools.
        if (!std::cout && reader_gone()) interrupt.request(SIGPIPE);
    }
    for (std::thread& t : workers) t.join();
    bar.stop();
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

int start(int argc, char** argv) {
    // Standard output is written only through std::cout: its own buffer is
    // faster than one shared with stdio.
    std::ios::sync_with_stdio(false);
    Options o;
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
    // Both name what they write after the file's name alone; two files of
    // one name would write the same place, at the same time.
    const char* per_name = !o.keep.empty() ? "--keep" : !o.html.empty() && o.files.size() > 1 ? "--html" : nullptr;
    if (per_name) {
        std::set<std::string> names;
        for (const std::string& f : o.files) {
            if (!names.insert(name_of(f)).second) {
                std::fprintf(stderr, "validate-return: %s: two files are named %s; check them in separate runs\n",
                             per_name, vr::visible(name_of(f)).c_str());
                return kExitUsage;
            }
        }
    }
    // A page written over a data file would destroy the records it reports on.
    for (const std::string& f : o.files) {
        std::error_code ec;
        for (const std::string& g : o.files) {
            const std::optional<fs::path> page = page_for(o, g);
            if (page && f != "-" && fs::equivalent(*page, f, ec)) {
                std::fprintf(stderr, "validate-return: --html: the page %s would replace the data file %s\n",
                             vr::visible(page->string()).c_str(), vr::visible(f).c_str());
                return kExitUsage;
            }
        }
    }
    try {
        vr::Interrupt interrupt;
        vr::remove_orphaned_temp_dirs();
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
