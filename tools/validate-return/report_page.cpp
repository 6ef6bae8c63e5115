#include "report_page.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>

#include "writers.hpp"

namespace vr {
namespace {

// The rule and field tables again, for the lines that are shown.
void retally(report::RunReport& run) {
    std::map<unsigned long, report::RuleHit> rules;
    std::map<unsigned, report::FieldHits> fields;
    for (const report::ErrorLine& l : *run.held_lines) {
        report::RuleHit& r = rules[l.rule];
        if (r.count == 0) r = {l.rule, l.field, l.field_name, l.severity < 10, 0, l.text};
        ++r.count;
        report::FieldHits& f = fields[l.field];
        f = {l.field, l.field_name, f.count + 1};
    }
    run.rules.clear();
    for (auto& [number, hit] : rules) run.rules.push_back(hit);
    std::stable_sort(run.rules.begin(), run.rules.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });
    run.fields.clear();
    for (auto& [number, hits] : fields) run.fields.push_back(hits);
}

}  // namespace

void write_report_page(const std::filesystem::path& page, const FileResult& result,
                       const std::filesystem::path& data_file) {
    report::RunReport run = *result.report;
    // The run's own files and names lived in a directory that is gone.
    run.files.clear();
    if (run.command_line.size() > 1) run.command_line[1] = data_file.string();
    for (const Problem& p : result.problems)
        run.notes.push_back("line " + std::to_string(p.line) + ": " + p.text + ". Fix: " + p.fix + ".");
    if (result.hidden)
        run.notes.push_back(std::to_string(result.hidden) +
                            " breach(es) on lines with column titles or a data structure error are not shown");
    if (run.held_lines) retally(run);
    // The page's figures agree with the verdict.
    run.info["Main/NumberOfRecords"] = std::to_string(result.records);
    run.info["Main/NumberOfErrors"] = std::to_string(result.errors);
    run.info["Main/NumberOfWarnings"] = std::to_string(result.warnings);

    std::ofstream out(page, std::ios::binary | std::ios::trunc);
    report::write_html(out, run);
    out.close();
    if (!out) throw std::runtime_error("cannot write the report page " + page.string());
}

}  // namespace vr
