/*
 * Loads the output files of one validator run into a RunReport. load_run picks the run and hands
 * it to load_comma or load_batch, which share one order of steps: the information file first,
 * because its command line and flags decide which other files are expected, then the error lines,
 * then tally for the rule and field tables, and last check_counts. Files that cannot be used end
 * the load with a LoadError, while oddities that leave the report usable become entries in its
 * notes.
 */
#include "run_loader.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "info_reader.hpp"
#include "line_parsers.hpp"

namespace fs = std::filesystem;

namespace report {
namespace {

// A further code needs more than an entry here: load_run's option check and load_batch's program
// test name the two codes themselves.
const char* const kRecordCodes[] = {"93042", "93041"};

std::string read_whole(const fs::path& path, const std::string& role) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw LoadError("missing " + role + ": " + path.string());
    // Some platforms open a directory as a stream without an error, so it is ruled out before the
    // open.
    if (fs::is_directory(path, ec)) throw LoadError(role + " is a directory: " + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LoadError("cannot read " + role + ": " + path.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw LoadError("cannot read " + role + ": " + path.string());
    return text;
}

// Pads to the eight digits of the file names: 42 gives 00000042.
std::string batch_stem(unsigned long number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08lu", number);
    return buf;
}

bool is_blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

bool is_plain_header(const std::string& line) {
    return line.rfind("Record ", 0) == 0 && line.find("Abbrev") != std::string::npos;
}

void read_info(RunReport& report, const fs::path& path) {
    std::string text = read_whole(path, "information file");
    if (text.find('\0') != std::string::npos)
        throw LoadError("not an information file (binary data): " + path.string());
    InfoFile info = InfoFile::parse(text);
    if (info.sections().empty())
        throw LoadError("not an information file (no [section] lines): " + path.string());
    // Entries are stored as section/key, with the section spelled as in this list and the key as
    // in the file, which is why info_value compares without regard to case.
    for (const char* section : {"Main", "Time", "Flags"}) {
        for (const InfoSection& s : info.sections()) {
            if (!iequals(s.name, section)) continue;
            for (const InfoKey& k : s.keys) {
                if (auto v = info.get(section, k.key)) report.info[std::string(section) + "/" + k.key] = *v;
            }
        }
    }
    // The command line: Arg000 up to nArgs, or as far as the keys go.
    unsigned long count = 0;
    if (auto n = info.get("Args", "nArgs")) count = std::strtoul(n->c_str(), nullptr, 10);
    // Missing words below nArgs become empty strings so that later ones keep their positions: with
    // nArgs 3 and no Arg001, the result is Arg000, an empty word, Arg002. Past nArgs the loop goes
    // on while keys exist. The ceiling of 1000 keeps the key at three digits and bounds the loop
    // when nArgs is huge.
    for (unsigned long i = 0; i < 1000; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Arg%03lu", i);
        auto word = info.get("Args", key);
        if (!word && i >= count) break;
        report.command_line.push_back(word.value_or(""));
    }
    report.files.emplace_back("info", path.string());
}

// The search starts after the program name in the first word; the test for an empty list avoids
// stepping past its end.
bool has_argument(const RunReport& report, const std::string& word) {
    return std::find(report.command_line.begin() + (report.command_line.empty() ? 0 : 1),
                     report.command_line.end(), word) != report.command_line.end();
}

// Takes its own copy, since the message is trimmed of spaces and newlines at both ends before it
// is stored.
void add_structure_error(RunReport& report, StructureError error) {
    std::string& m = error.message;
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    while (!m.empty() && (m.front() == '\n' || m.front() == ' ')) m.erase(0, 1);
    report.structure_errors.push_back(std::move(error));
}

void read_comma_errors(RunReport& report, const fs::path& path) {
    std::string text = read_whole(path, "error file");
    std::vector<std::string> lines = split_lines(text);
    // Empty lines before the header are tolerated, but the first line with content must be the
    // header.
    auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
    if (header == lines.end() || header->rfind("Record,ID,", 0) != 0)
        throw LoadError("not an error file in the comma layout (run the validator with -uc): " + path.string());
    // The optional third column shifts the ones after it, so each line is parsed according to what
    // the header says.
    const bool contract = header->rfind("Record,ID,Contract ID,", 0) == 0;
    report.files.emplace_back("errors", path.string());

    static const std::string marker = ": Data Structure Error ";
    std::optional<StructureError> pending;  // its message may run on over several lines
    unsigned long unparsed = 0;
    for (auto it = header + 1; it != lines.end(); ++it) {
        const std::string& line = *it;
        // An error line is tried first and also closes an open structure error, so a message needs
        // no blank line after it.
        if (auto parsed = parse_comma_line(line, contract)) {
            if (pending) {
                add_structure_error(report, *pending);
                pending.reset();
            }
            report.lines.push_back(std::move(*parsed));
            continue;
        }
        std::size_t at = line.find(marker);
        std::size_t num = at == std::string::npos ? at : line.rfind(" Line ", at);
        if (num != std::string::npos) {
            if (pending) add_structure_error(report, *pending);
            unsigned long number = std::strtoul(line.c_str() + num + 6, nullptr, 10);
            pending = StructureError{number, line.substr(at + marker.size())};
            continue;
        }
        if (pending) {
            // A blank line ends the message; any other line that is neither an error line nor a
            // new structure error is taken as its continuation.
            if (is_blank(line)) {
                add_structure_error(report, *pending);
                pending.reset();
            } else {
                pending->message += (is_blank(pending->message) ? "" : "\n") + line;
            }
            continue;
        }
        if (!is_blank(line)) ++unparsed;
    }
    // The file may end in the middle of a message, with nothing after it to close it.
    if (pending) add_structure_error(report, *pending);
    if (unparsed)
        report.notes.push_back(std::to_string(unparsed) + " line(s) of " + path.filename().string() +
                               " could not be read as error lines");
}

// Errors or warnings file of a batch run; both must come from the same
// program (with or without the contract-identifier column).
void read_batch_lines(RunReport& report, const fs::path& path, const std::string& role,
                      std::optional<bool>& contract) {
    std::string text = read_whole(path, role);
    std::vector<std::string> lines = split_lines(text);
    // The role doubles as a switch here and below, so load_batch must pass exactly "errors file"
    // for the errors file.
    report.files.emplace_back(role == "errors file" ? "errors" : "warnings", path.string());
    std::string message;  // lines of a data structure error
    unsigned long unparsed = 0;
    for (const std::string& line : lines) {
        if (is_plain_header(line)) {
            bool has_contract = line.find("Contract ID") != std::string::npos;
            // The caller passes the same contract variable for both files, so a header in the
            // second is checked against the first, and so is a repeated header within one file.
            if (contract && *contract != has_contract)
                throw LoadError("errors and warnings files of different programs: " + path.string());
            contract = has_contract;
            continue;
        }
        if (is_blank(line)) continue;
        if (line == "No errors in data" || line == "No Warnings in data" ||
            line.rfind("No errors in data", 0) == 0)
            continue;
        if (line.rfind("No of Warnings has reached ", 0) == 0) {
            report.notes.push_back("warning lines stop at the limit: " + line);
            continue;
        }
        // Tested only after the fixed messages above, so a file that says just "No errors in data"
        // needs no header. A header already seen in the errors file also serves the warnings file.
        if (!contract) throw LoadError("no column header in " + role + ": " + path.string());
        if (auto parsed = parse_plain_line(line, *contract)) {
            report.lines.push_back(std::move(*parsed));
            continue;
        }
        // Leftover lines of the errors file are gathered into a single structure error, wherever
        // they stand; in the warnings file they are only counted for a note.
        if (role == "errors file") {
            message += (message.empty() ? "" : "\n") + line;
        } else {
            ++unparsed;
        }
    }
    if (!message.empty()) add_structure_error(report, {message_line_number(message), message});
    if (unparsed)
        report.notes.push_back(std::to_string(unparsed) + " line(s) of " + path.filename().string() +
                               " could not be read as error lines");
}

void read_batch_summary(RunReport& report, const fs::path& path) {
    std::vector<std::string> lines = split_lines(read_whole(path, "summary file"));
    report.files.emplace_back("summary", path.string());
    // The latest field heading applies to each rule below it until the next heading.
    std::optional<SummaryField> field;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto f = parse_summary_field(lines[i])) {
            field = f;
            continue;
        }
        auto rule = parse_summary_rule(lines[i]);
        if (!rule) continue;
        if (!field) throw LoadError("rule before any field heading in summary file: " + path.string());
        RuleHit hit{rule->rule, field->field, field->name, rule->warning, rule->count, ""};
        // The line after a rule is taken as its text unparsed, and the increment keeps the loop
        // from reading it again. A rule on the last line keeps an empty text.
        if (i + 1 < lines.size()) hit.text = lines[++i];
        report.rules.push_back(hit);
    }
}

// Rule and field tables from the lines, where no summary gives them.
void tally(RunReport& report, bool rules_known) {
    std::map<unsigned long, RuleHit> rules;
    std::map<unsigned, FieldHits> fields;
    for (const ErrorLine& l : report.lines) {
        RuleHit& r = rules[l.rule];
        // A count of zero marks an entry the map has just created; the first line of a rule
        // supplies its field, name and text, and later lines only raise the count. Severity below
        // 10 is a warning, the same limit as in error_lines.
        if (r.count == 0) r = {l.rule, l.field, l.field_name, l.severity < 10, 0, l.text};
        ++r.count;
    }
    if (!rules_known) {
        report.rules.clear();
        for (auto& [number, hit] : rules) report.rules.push_back(hit);
    }
    // Field totals are summed from the rules, not the lines, so they agree with a summary whose
    // counts exceed the lines written. Rules with 3 and 2 hits on one field give it 5.
    for (const RuleHit& r : report.rules) {
        FieldHits& f = fields[r.field];
        f.field = r.field;
        f.name = r.field_name;
        f.count += r.count;
    }
    for (auto& [number, hits] : fields) report.fields.push_back(hits);
    // Most frequent rules come first and equal counts go by rule number: rule 9 with 5 hits, 3
    // with 5 and 7 with 8 end up as 7, 3, 9. The fields stay in ascending number, the order of
    // their map.
    std::stable_sort(report.rules.begin(), report.rules.end(), [](const RuleHit& a, const RuleHit& b) {
        return a.count != b.count ? a.count > b.count : a.rule < b.rule;
    });
}

// An error file left over from another run would otherwise go unnoticed.
void check_counts(RunReport& report) {
    // The figures are compared as text, and a key that is absent raises no note.
    auto compare = [&](const char* key, unsigned long lines, const char* what) {
        auto value = report.info_value("Main", key);
        if (!value || std::to_string(lines) == *value) return;
        report.notes.push_back(std::string(key) + " is " + *value + " but " + std::to_string(lines) + " " + what +
                               " line(s) were read");
    };
    if (!report.complete()) return;
    compare("NumberOfErrors", report.error_lines(), "error");
    // Batch runs stop writing warnings at their limit.
    if (report.mode == "comma") compare("NumberOfWarnings", report.warning_lines(), "warning");
}

std::optional<unsigned long> only_batch_in(const fs::path& dir) {
    std::set<unsigned long> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        // The length test must come first: it guarantees the eight digits and four suffix
        // characters that the other two tests index. 93042.INF is too short to be mistaken for a
        // batch.
        if (name.size() == 12 && name.compare(8, 4, ".INF") == 0 &&
            std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
            found.insert(std::strtoul(name.substr(0, 8).c_str(), nullptr, 10));
    }
    if (found.size() > 1) throw LoadError("several batch runs in " + dir.string() + ": choose one with --batch N");
    if (found.empty()) return std::nullopt;
    return *found.begin();
}

RunReport load_batch(const fs::path& dir, unsigned long number) {
    RunReport report;
    report.mode = "batch";
    report.batch_number = number;
    const std::string stem = batch_stem(number);
    read_info(report, dir / (stem + ".INF"));
    // A run that failed before opening its files leaves only the information file.
    const bool failed_early = report.info_value("Flags", "InternalError").has_value();
    std::optional<bool> contract;
    bool have_summary = false;
    for (const auto& [suffix, role] : {std::pair{".ERRORS", "errors file"}, {".WARNINGS", "warnings file"}}) {
        fs::path path = dir / (stem + suffix);
        // After an early failure only absent files are skipped; any that exist are still read.
        // Otherwise a missing file makes read_whole throw.
        if (failed_early && !fs::exists(path)) continue;
        read_batch_lines(report, path, role, contract);
    }
    fs::path summary = dir / (stem + ".SUMMARY");
    if (!failed_early || fs::exists(summary)) {
        read_batch_summary(report, summary);
        have_summary = true;
    }
    // The program name in the command line decides, without its directory; failing that, the
    // contract column tells the two programs apart. With neither, record_code stays unset.
    std::string program = report.command_line.empty() ? "" : fs::path(report.command_line[0]).filename().string();
    if (program == "93042" || program == "93041") report.record_code = program;
    else if (contract) report.record_code = *contract ? "93042" : "93041";
    // A summary without rules counts as none, and the rule table is then built from the lines.
    tally(report, have_summary && !report.rules.empty());
    check_counts(report);
    return report;
}

RunReport load_comma(const fs::path& dir, const std::string& code) {
    RunReport report;
    report.mode = "comma";
    report.record_code = code;
    read_info(report, dir / (code + ".INF"));
    std::string err_name = code + ".err";
    // Either argument changes the third character of the error file's name, so 93042.err becomes
    // 93142.err. The arguments come from the information file, which must therefore be read before
    // this.
    if (has_argument(report, "-g6") || has_argument(report, "-l6")) err_name[2] = '1';
    read_comma_errors(report, dir / err_name);
    tally(report, false);
    check_counts(report);
    return report;
}

}  // namespace

std::optional<std::string> RunReport::info_value(const std::string& section, const std::string& key) const {
    for (const auto& [name, value] : info) {
        if (iequals(name, section + "/" + key)) return value;
    }
    return std::nullopt;
}

unsigned long RunReport::error_lines() const {
    return static_cast<unsigned long>(
        std::count_if(lines.begin(), lines.end(), [](const ErrorLine& l) { return l.severity >= 10; }));
}

// Taken as the remainder, so errors and warnings always add up to the number of lines.
unsigned long RunReport::warning_lines() const { return lines.size() - error_lines(); }

RunReport load_run(const fs::path& dir, const LoadOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw LoadError("not a directory: " + dir.string());
    // A batch number takes precedence over a record code when both are given.
    if (options.batch) return load_batch(dir, *options.batch);
    if (options.record_code) {
        // The code becomes part of file names and load_comma replaces its third character, so only
        // the two known codes may pass.
        if (*options.record_code != "93042" && *options.record_code != "93041")
            throw LoadError("unknown record code " + *options.record_code + " (expected 93042 or 93041)");
        return load_comma(dir, *options.record_code);
    }
    std::vector<std::string> codes;
    for (const char* code : kRecordCodes) {
        if (fs::exists(dir / (std::string(code) + ".INF"), ec)) codes.push_back(code);
    }
    if (codes.size() > 1) throw LoadError("runs of both programs in " + dir.string() + ": choose one with --code");
    if (codes.size() == 1) return load_comma(dir, codes[0]);
    // Batch files are looked for only when neither normal run is present, so a directory holding
    // both kinds loads the normal run unless a batch number is given.
    if (auto batch = only_batch_in(dir)) return load_batch(dir, *batch);
    throw LoadError("no information file (93042.INF, 93041.INF or NNNNNNNN.INF) in " + dir.string());
}

}  // namespace report
