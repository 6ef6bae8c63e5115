#include "report_page.hpp"

#include <stdexcept>

#include "atomic_output.hpp"
#include "output.hpp"
#include "run_facts.hpp"
#include "writers.hpp"

namespace vr {
namespace {

// The page says what the verdict line says: file problems and --strict fail
// a file that the run's own figures would pass.
runfiles::Verdict page_verdict(const FileResult& r) {
    using runfiles::Result;
    if (r.stopped_early())
        return {Result::incomplete, "error_limit",
                verdict_text(r) + "; run again without --max-errors to check the whole file"};
    const char* reason = r.outcome == Outcome::passed ? (r.warnings ? "warnings" : "clean")
                         : r.errors                   ? "errors"
                         : r.problems.empty()         ? "warnings"
                                                      : "file_problems";
    return {r.outcome == Outcome::passed ? Result::passed : Result::failed, reason, verdict_text(r)};
}

// What the page says of the user's file and of what was found before the run.
void describe_file(runfiles::RunReport& run, const FileResult& result, const std::filesystem::path& data_file,
                   const std::vector<std::string>& command) {
    // The run read a private copy or link; the page describes the user's file.
    if (data_file == "-") {
        run.data_file = runfiles::DataFile{"-", "standard input"};
    } else {
        run.data_file =
            runfiles::look_up_data_file(std::filesystem::current_path(), data_file.string(), result.file_lines);
        // It was just validated: a page saying it is not there would be false.
        if (!run.data_file->found && result.validated) throw std::runtime_error("cannot read " + data_file.string() + " again for the page");
    }
    run.front_end = front_end_facts(result, data_file.string(), command);
}

void write_page(const std::filesystem::path& page, const runfiles::RunReport& run, int cancel_fd,
                const report::SpooledLines* spooled = nullptr, const std::filesystem::path& keep_replaced = {}) {
    common::AtomicOutput out(page, {cancel_fd, keep_replaced});
    if (spooled)
        report::write_html(out.stream(), run, *spooled);
    else
        report::write_html(out.stream(), run);
    out.commit();
}

}  // namespace

runfiles::FrontEnd front_end_facts(const FileResult& result, const std::string& data_file,
                                 const std::vector<std::string>& command) {
    runfiles::FrontEnd facts;
    facts.command = command;
    // A kept folder may be read from anywhere.
    // Throws rather than names no file when even that fails (memory).
    facts.data_file = data_file == "-" ? data_file : std::filesystem::absolute(data_file).string();
    facts.title_line = result.title_line;
    facts.explained_lines = result.explained_lines;
    if (result.validated) {
        facts.records = result.records;
        facts.errors = result.errors;
        facts.warnings = result.warnings;
    }
    for (const Problem& p : result.problems) facts.problems.push_back({p.line, p.text, p.fix});
    return facts;
}

void write_report_page(const std::filesystem::path& page, const FileResult& result,
                       const std::filesystem::path& data_file, const std::string& refs_note,
                       const std::vector<std::string>& command, int cancel_fd,
                       const report::SpooledLines* spooled, const std::filesystem::path& keep_replaced) {
    if (!result.validated) {
        // The page of an earlier run must not stand for this one.
        runfiles::RunReport run;
        run.mode = "comma";
        if (result.program) run.record_code = program_code(*result.program);
        run.info_found = false;
        describe_file(run, result, data_file, command);
        if (!refs_note.empty()) run.notes.push_back(refs_note);
        const bool checked = result.outcome != Outcome::not_run;
        run.verdict = {checked ? runfiles::Result::failed : runfiles::Result::incomplete, "not_validated",
                       not_validated_text(result)};
        write_page(page, run, cancel_fd);
        return;
    }
    write_page(page, page_report(result, data_file, refs_note, command), cancel_fd, spooled, keep_replaced);
}

runfiles::RunReport page_report(const FileResult& result, const std::filesystem::path& data_file,
                                const std::string& refs_note, const std::vector<std::string>& command) {
    runfiles::RunReport run = *result.report;
    // The run's own files and names lived in a directory that is gone.
    run.files.clear();
    if (run.command_line.size() > 1) run.command_line[1] = data_file.string();
    describe_file(run, result, data_file, command);
    if (!refs_note.empty()) run.notes.push_back(refs_note);
    run.info_older_than_data = run.data_file->found && run.info_modified && run.info_modified < run.data_file->modified;
    run.structure_errors.clear();
    for (const StructureFault& s : result.structure) run.structure_errors.push_back({s.line, s.message});
    run.structure_error_count = run.structure_errors.size();
    if (result.hidden)
        run.notes.push_back(std::to_string(result.hidden) +
                            " breach(es) on lines whose whole line is named as wrong are not shown");
    // The page's figures agree with the verdict.
    run.info["Main/NumberOfRecords"] = std::to_string(result.records);
    run.info["Main/NumberOfErrors"] = std::to_string(result.errors);
    run.info["Main/NumberOfWarnings"] = std::to_string(result.warnings);
    run.verdict = page_verdict(result);
    return run;
}

void write_page_of(const std::filesystem::path& page, const runfiles::RunReport& run, int cancel_fd,
                   const report::SpooledLines* spooled, const std::filesystem::path& keep_replaced) {
    write_page(page, run, cancel_fd, spooled, keep_replaced);
}

}  // namespace vr
