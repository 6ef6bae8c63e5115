// What the page's worker calls: validate-return on one file, its results
// written to a folder for the page to show and offer as downloads.
#include <emscripten/emscripten.h>

#include <filesystem>
#include <fstream>

#include "clean_view.hpp"
#include "output.hpp"
#include "reference_data.hpp"
#include "validate_file.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int kExitPassed = 0, kExitFailed = 1, kExitNotRun = 3;

int exit_status(const vr::FileResult& r) {
    if (r.outcome == vr::Outcome::not_run || !r.output_failures.empty()) return kExitNotRun;
    return r.outcome == vr::Outcome::failed ? kExitFailed : kExitPassed;
}

bool write_results(const fs::path& path, vr::Format format, const vr::FileResult& r, int status,
                   const vr::ReferenceData& refs, bool quiet = false) {
    std::ofstream out(path, std::ios::binary);
    vr::ResultWriter writer(out, format, quiet, refs);
    writer.begin();
    writer.file(r);
    writer.end(status);
    return static_cast<bool>(out.flush());
}

// The worker unmounts and removes the data file's folder after the run.
struct BackToRoot {
    ~BackToRoot() {
        std::error_code ec;
        fs::current_path("/", ec);
    }
};

}  // namespace

// In folder, the data file name as the user chose it; out receives
// result.txt, result.json, result.csv, report.html and keep/<program files>.
// Returns validate-return's exit status.
extern "C" EMSCRIPTEN_KEEPALIVE int vr_validate(const char* folder, const char* name, const char* refs,
                                                 const char* out, int strict) {
    BackToRoot leave;
    try {
        const fs::path out_dir(out);
        fs::create_directories(out_dir);
        vr::RunSetup setup;
        setup.contract_program = "/programs/93042";
        setup.staff_program = "/programs/93041";
        setup.refs = refs;
        const vr::ReferenceData refdata = vr::look_at_reference_data(setup.refs);
        setup.refs_note = refdata.note();
        setup.strict = strict != 0;
        setup.clean_view = vr::make_clean_view;
        // What the user did, for the report's run table: this page on the file.
        setup.command = {"validate-return.html", name};
        vr::FileProgress progress;
        vr::Interrupt interrupt;
        // The name alone, as validate-return shows it when run beside the file.
        fs::current_path(folder);
        const vr::FileResult r = vr::validate_file(name, setup, {out_dir / "keep", out_dir / "report.html"}, progress,
                                                   interrupt);
        const int status = exit_status(r);
        bool written = write_results(out_dir / "result.json", vr::Format::json, r, status, refdata);
        written = write_results(out_dir / "result.csv", vr::Format::csv, r, status, refdata) && written;
        // The page heads the file with the verdict line and shows the report page; the
        // whole text, which reads the data file again for its columns, only without one.
        const bool have_page = fs::exists(out_dir / "report.html");
        written = write_results(out_dir / "result.txt", vr::Format::text, r, status, refdata, have_page) && written;
        return written ? status : kExitNotRun;
    } catch (const std::exception&) {
        return kExitNotRun;
    }
}

// The reference folder as validate-return names it: the first line of out is
// its description, the second "example" for the example set, or empty.
extern "C" EMSCRIPTEN_KEEPALIVE int vr_describe_reference(const char* refs, const char* out) {
    try {
        const vr::ReferenceData data = vr::look_at_reference_data(refs);
        std::ofstream file(out, std::ios::binary);
        file << data.describe() << "\n"
             << (data.example_set ? std::string("example\n") + vr::ReferenceData::example_warning() + "\n" : "\n");
        return file.flush() ? 0 : 1;
    } catch (const std::exception& e) {
        std::ofstream file(out, std::ios::binary);
        file << e.what() << "\n\n";
        return 1;
    }
}
