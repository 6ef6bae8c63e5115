/*
 * Builds a RunReport from a run's folder and replays its error lines on request. load_run settles
 * which run is meant and calls load_batch or load_comma. Both pass the error lines through a
 * Tally, which builds the rule and field tables, and end in finish, which looks up the data file,
 * checks the counts and has the verdict judged. Later, for_each_line, or line_pieces with
 * for_each_line_in, sends lines through Forward to a callback. ExplainedLines, built from the
 * report, decides which lines are left out, so those settings go into the report first.
 */
#include "run_loader.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <algorithm>
#include <cstdio>
#include <set>

#include "front_end_file.hpp"
#include "in_order.hpp"
#include "line_counts.hpp"
#include "info_reader.hpp"
#include "line_parsers.hpp"
#include "line_reader.hpp"
#include "line_sources.hpp"
#include "run_facts.hpp"

namespace fs = std::filesystem;

namespace runfiles {
namespace {

const char* const kRecordCodes[] = {"93042", "93041"};

// Pads to eight digits, the width only_batch_in looks for: 42 gives "00000042".
std::string batch_stem(unsigned long number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08lu", number);
    return buf;
}

// Fills report.info, the command line and the modification time from the information file. Text
// past about 1 MiB is ignored; a NUL byte before that, or a text without sections, is a LoadError.
void read_info(RunReport& report, const fs::path& path) {
    std::string text;
    {
        LineReader in(path.string());
        require_open(in, path.string(), "information file");
        std::string line;
        // Information files are a few hundred bytes; a huge one is not one.
        while (in.next(line) && text.size() < (1u << 20)) {
            if (line.find('\0') != std::string::npos)
                throw LoadError("not an information file (binary data): " + path.string());
            text += line;
            text += '\n';
        }
        require_read(in, path.string(), "information file");
    }
    InfoFile info = InfoFile::parse(text);
    if (info.sections().empty()) throw LoadError("not an information file (no [section] lines): " + path.string());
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
    for (unsigned long i = 0; i < 1000; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Arg%03lu", i);
        auto word = info.get("Args", key);
        // A word missing below nArgs becomes an empty one, so later words keep their place; keys
        // beyond nArgs are taken up to the first gap. With nArgs 3, Arg001 absent and an Arg003
        // present, four words result, the second one empty.
        if (!word && i >= count) break;
        report.command_line.push_back(word.value_or(""));
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) report.info_modified = st.st_mtime;
    report.files.emplace_back("info", path.string());
}

bool has_argument(const RunReport& report, const std::string& word) {
    return std::find(report.command_line.begin() + (report.command_line.empty() ? 0 : 1), report.command_line.end(),
                     word) != report.command_line.end();
}

// First pass: counts, rule and field tables, structure errors.
class Tally : public LineVisitor {
public:
    explicit Tally(RunReport& report) : report_(report), explained_(report) {}

    // A left-out line still goes to the counts, flagged as such, so that check_counts can add it
    // back to what the program counted.
    void line(const ErrorLine& l) override { counts_.add(l, explained_.left_out(l.line)); }
    // explained_ hears of the error at once, so it is known for the lines that follow. The count
    // goes on past the number of errors kept, so structure_errors can be shorter than
    // structure_error_count.
    void structure_error(StructureError e) override {
        explained_.structure_error(e.line);
        ++report_.structure_error_count;
        if (report_.structure_errors.size() < RunReport::kKeptStructureErrors)
            report_.structure_errors.push_back(std::move(e));
    }
    void note(const std::string& text) override { report_.notes.push_back(text); }
    // The counts of a piece of the file, read apart, in file order.
    void add(const LineCounts& piece) { counts_.add(piece); }

    // Rules from a batch summary, where it has them; the lines' rules otherwise.
    void finish(bool rules_known) {
        // To be called once, after the last line: report_.fields is only appended to, so a second
        // call would list the fields twice.
        report_.line_count = counts_.lines;
        report_.error_line_count = counts_.errors;
        report_.warning_line_count = counts_.warnings;
        report_.left_out_errors = counts_.left_out_errors;
        report_.left_out_warnings = counts_.left_out_warnings;
        report_.contract_ids = counts_.contract_ids;
        const auto& from_lines_ = counts_.rules;
        if (!rules_known) {
            report_.rules.clear();
            for (auto& [key, hit] : from_lines_) report_.rules.push_back(hit);
        } else {
            // A line whose rule the summary lacks still needs a row to filter by.
            for (auto& [key, hit] : from_lines_) {
                const unsigned long rule = key.first;  // clang 14 cannot capture a binding
                // Compared by rule number alone: summary and lines can differ on the severity, and
                // such a rule must not get a second row.
                bool listed = std::any_of(report_.rules.begin(), report_.rules.end(),
                                          [&](const RuleHit& h) { return h.rule == rule; });
                if (!listed) report_.rules.push_back(hit);
            }
            // The summary has the long texts, but not the field names of lines.
            for (RuleHit& h : report_.rules) {
                if (!h.text.empty()) continue;
                auto it = from_lines_.find({h.rule, h.warning});
                if (it != from_lines_.end()) h.text = it->second.text;
            }
        }
        // Most frequent first, equal counts by rule number. rule_lookup below stores positions in
        // this list, so it has to be filled after the sort.
        std::stable_sort(report_.rules.begin(), report_.rules.end(), [](const RuleHit& a, const RuleHit& b) {
            return a.count != b.count ? a.count > b.count : a.rule < b.rule;
        });
        std::map<unsigned, FieldHits> fields;
        for (std::size_t i = 0; i < report_.rules.size(); ++i) {
            const RuleHit& r = report_.rules[i];
            report_.rule_lookup.emplace(std::pair{r.rule, r.warning}, static_cast<long>(i));
            // A field collects the counts of its rules: two rules of one field with 5 and 3 hits
            // give it 8. The map leaves the fields in number order.
            FieldHits& f = fields[r.field];
            f.field = r.field;
            f.name = r.field_name;
            f.count += r.count;
        }
        for (auto& [number, hits] : fields) report_.fields.push_back(hits);
    }

private:
    RunReport& report_;
    ExplainedLines explained_;
    LineCounts counts_;
};

// The first pass over a large error file, on every core. False, with
// nothing counted, when the file is better read in one go: it is small, or
// holds a data structure error or text that is no error line, whose
// effects on the lines after it a piece alone cannot know.
bool tally_in_pieces(RunReport& report, Tally& tally) {
    LineSource& source = report.sources.front();
    const std::vector<Piece> pieces = cut_into_pieces(source.path, kPieceBytes);
    const unsigned threads = piece_threads(pieces.size());
    if (pieces.size() < 2 || threads < 2) return false;
    // The later pieces are read in the layout the header names; read in
    // another, none of their lines would parse.
    read_layout(source, pieces.front());
    // Each piece gets its own ExplainedLines and counts, so pieces read side by side share nothing
    // they write.
    struct PieceTally : LineVisitor {
        explicit PieceTally(const RunReport& r) : explained(r) {}
        void line(const ErrorLine& l) override { counts.add(l, explained.left_out(l.line)); }
        void structure_error(StructureError) override { whole = false; }
        // A note from read_comma tells of text it could not parse, which may be the tail of a
        // message begun in the piece before.
        void note(const std::string&) override { whole = false; }
        ExplainedLines explained;
        LineCounts counts;
        bool whole = true;
    };
    struct Counted {
        LineCounts counts;
        bool whole;
    };
    bool contract = false, whole = true;
    // Pieces are merged here and not into the tally: when a later piece turns out not to be whole,
    // the caller reads the file from its start, and lines already in the tally would count twice.
    LineCounts counts;
    in_order<Counted>(
        pieces.size(), threads, threads,
        [&](std::size_t i) {
            PieceTally piece(report);
            // source goes in as a copy and only the first piece writes contract, so source itself
            // is left alone until the pieces are done.
            read_comma_piece(source, pieces[i], piece, i == 0 ? &contract : nullptr);
            return Counted{std::move(piece.counts), piece.whole};
        },
        [&](std::size_t, Counted& piece) {
            whole = whole && piece.whole;
            if (whole) counts.add(piece.counts);
            return whole;
        });
    if (!whole) return false;
    source.contract = contract;
    tally.add(counts);
    return true;
}

// Expects field headings, each followed by its rules, and takes the line right after a rule as its
// text, whatever it holds. Other lines that parse as neither are passed over.
void read_batch_summary(RunReport& report, const fs::path& path) {
    report.files.emplace_back("summary", path.string());
    LineReader in(path.string());
    require_open(in, path.string(), "summary file");
    std::string line, text;
    std::optional<std::pair<unsigned, std::string>> field;
    while (in.next(line)) {
        if (auto f = parse_summary_field(line)) {
            field = std::pair{f->field, f->name};
            continue;
        }
        auto rule = parse_summary_rule(line);
        if (!rule) continue;
        if (!field) throw LoadError("rule before any field heading in summary file: " + path.string());
        RuleHit hit{rule->rule, field->first, field->second, rule->warning, rule->count, ""};
        if (in.next(text)) hit.text = text;
        report.rules.push_back(hit);
    }
    require_read(in, path.string(), "summary file");
}

// An error file left over from another run would otherwise go unnoticed.
void check_counts(RunReport& report) {
    auto compare = [&](const char* key, unsigned long long lines, const char* what) {
        auto value = report.info_value("Main", key);
        if (!value || std::to_string(lines) == *value) return;
        report.notes.push_back(std::string(key) + " is " + *value + " but " + std::to_string(lines) + " " + what +
                               " line(s) were read");
    };
    if (!report.complete() || !report.lines_read) return;
    // The run's own figure includes the lines left out here, so they are added back: 7 counted and
    // 3 left out match a figure of 10.
    compare("NumberOfErrors", report.error_line_count + report.left_out_errors, "error");
    // Batch runs stop writing warnings at their limit.
    if (report.mode == "comma")
        compare("NumberOfWarnings", report.warning_line_count + report.left_out_warnings, "warning");
}

// The figures the front-end gave: its row of column titles is no record,
// and breaches that the titles or a data structure error explain are not
// counted (validate-return counts them so).
void front_end_figures(RunReport& r) {
    const auto records = info_count(r, "Main", "NumberOfRecords");
    if (!records || !r.lines_read) return;
    const unsigned long title = r.front_end->title_line;
    unsigned long long structure = r.structure_error_count;
    // Errors on the title line come off both the kept list and the total; a title of 0 means there
    // is no such line.
    std::erase_if(r.structure_errors, [&](const StructureError& e) {
        const bool titles = title && e.line == title;
        if (titles) --structure;
        return titles;
    });
    r.structure_error_count = structure;
    const FrontEnd& f = *r.front_end;
    r.info["Main/NumberOfRecords"] =
        std::to_string(f.records.value_or(title && *records >= title ? *records - 1 : *records));
    // Left-out lines are not part of error_line_count, so 7 error lines and 2 remaining structure
    // errors give 9.
    r.info["Main/NumberOfErrors"] = std::to_string(f.errors.value_or(r.error_line_count + structure));
    r.info["Main/NumberOfWarnings"] = std::to_string(f.warnings.value_or(r.warning_line_count));
    if (const unsigned long long hidden = r.left_out_errors + r.left_out_warnings)
        r.notes.push_back(std::to_string(hidden) +
                          " breach(es) on lines with column titles or a data structure error are not shown");
}

void finish(RunReport& report, const fs::path& dir, const LoadOptions& options) {
    std::optional<std::string> name = data_file_argument(report.command_line);
    // The program read a private copy; the front-end names the user's file.
    if (report.front_end && !report.front_end->data_file.empty()) name = report.front_end->data_file;
    if (name) {
        report.data_file = look_up_data_file(dir, *name, options.data_file_lines);
        // An info_modified of 0 counts as unknown, and the information file is then not called
        // older.
        report.info_older_than_data =
            report.data_file->found && report.info_modified != 0 && report.info_modified < report.data_file->modified;
    }
    // The order matters: check_counts needs the run's own figures, which front_end_figures
    // overwrites, and judge comes after both so that it sees the final ones.
    check_counts(report);
    if (report.front_end) front_end_figures(report);
    report.verdict = judge(report);
}

std::optional<unsigned long> only_batch_in(const fs::path& dir) {
    std::set<unsigned long> found;
    // readdir, not directory_iterator: its noexcept increment allocates, so
    // running out of memory there would end the program.
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw LoadError("cannot read the folder " + dir.string() + ": " + std::strerror(errno));
    std::unique_ptr<DIR, int (*)(DIR*)> closer(d, ::closedir);
    while (const dirent* entry = ::readdir(d)) {
        const std::string_view name = entry->d_name;
        // The size test comes first, which keeps substr(8) in range. "00000042.INF" gives 42,
        // since strtoul stops at the dot.
        if (name.size() == 12 && name.substr(8) == ".INF" &&
            std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
            found.insert(std::strtoul(entry->d_name, nullptr, 10));
    }
    if (found.size() > 1) throw LoadError("several batch runs in " + dir.string() + ": choose one with --batch N");
    if (found.empty()) return std::nullopt;
    return *found.begin();
}

void set_leave_out(RunReport& report, const LoadOptions& options) {
    report.leave_out_explained = options.leave_out_explained;
    report.title_line = options.title_line;
    report.explained_lines = options.explained_lines;
}

RunReport load_batch(const fs::path& dir, unsigned long number, const LoadOptions& options) {
    RunReport report;
    set_leave_out(report, options);
    report.mode = "batch";
    report.batch_number = number;
    const std::string stem = batch_stem(number);
    read_info(report, dir / (stem + ".INF"));
    // A run that failed before opening its files leaves only the information file.
    const bool failed_early = report.info_value("Flags", "InternalError").has_value();
    for (const auto& [suffix, role] : {std::pair{".ERRORS", "errors"}, {".WARNINGS", "warnings"}}) {
        fs::path path = dir / (stem + suffix);
        // After an early failure an absent file is passed over; otherwise it stays in the list,
        // and read_source throws for it.
        if (failed_early && !fs::exists(path)) continue;
        report.sources.push_back({path.string(), false, false});
        report.files.emplace_back(role, path.string());
    }
    Tally tally(report);
    // One tally serves both files, errors first, so a data structure error found there is known to
    // explained_ when the warnings are read.
    for (LineSource& source : report.sources) read_source(source, tally);
    fs::path summary = dir / (stem + ".SUMMARY");
    bool have_summary = false;
    if (!failed_early || fs::exists(summary)) {
        read_batch_summary(report, summary);
        have_summary = true;
    }
    // A summary without rules counts as none; the rules then come from the lines.
    tally.finish(have_summary && !report.rules.empty());
    if (report.sources.size() == 2 && report.sources[0].contract != report.sources[1].contract)
        throw LoadError("errors and warnings files of different programs: " + report.sources[1].path);
    std::string program = report.command_line.empty() ? "" : fs::path(report.command_line[0]).filename().string();
    // The program name decides the record code; under any other name the header of the first file
    // read does, by its contract column.
    if (program == "93042" || program == "93041")
        report.record_code = program;
    else if (!report.sources.empty())
        report.record_code = report.sources[0].contract ? "93042" : "93041";
    finish(report, dir, options);
    return report;
}

RunReport load_comma(const fs::path& dir, const std::string& code, const LoadOptions& options) {
    RunReport report;
    set_leave_out(report, options);
    // Done before the Tally is built from the report. A front-end file turns leaving out on,
    // whatever the options say, but a title line or explained lines given in the options win over
    // its own.
    if ((report.front_end = read_front_end_file(dir))) {
        report.leave_out_explained = true;
        if (!report.title_line) report.title_line = report.front_end->title_line;
        if (report.explained_lines.empty()) report.explained_lines = report.front_end->explained_lines;
        report.files.emplace_back("front_end", (dir / kFrontEndFileName).string());
    }
    report.mode = "comma";
    report.record_code = code;
    std::error_code ec;
    const fs::path info = dir / (code + ".INF");
    std::string err_name = code + ".err";
    // A run that failed before it recorded anything leaves only its error
    // file, empty or with its header, and that is worth reporting too.
    report.info_found = fs::exists(info, ec) || !fs::exists(dir / err_name, ec);
    if (report.info_found) read_info(report, info);
    // Under either switch "93042.err" becomes "93142.err". Without an information file the command
    // line is empty and the name stays as it is.
    if (has_argument(report, "-g6") || has_argument(report, "-l6")) err_name[2] = '1';
    const fs::path err = dir / err_name;
    report.files.emplace_back("errors", err.string());
    Tally tally(report);
    // An empty error file is left out of the sources only when there is no information file. If
    // its size cannot be had, file_size returns a value other than 0 and the file is still listed.
    if (report.info_found || fs::file_size(err, ec) != 0) {
        report.sources.push_back({err.string(), true, false});
        if (options.counted) {
            report.sources.front().contract = options.counted->contract;
            tally.add(options.counted->counts);
        } else if (options.read_lines) {
            // tally_in_pieces leaves the tally untouched when it returns false, so reading in one
            // go starts from nothing.
            if (!tally_in_pieces(report, tally)) read_source(report.sources.front(), tally);
        } else
            report.lines_read = false;
    }
    tally.finish(false);
    finish(report, dir, options);
    return report;
}

// Hands the lines that are not left out to visit, which it holds by reference, so the function has
// to outlive it. structure_ records that a data structure error came by, for for_each_line_in to
// report.
class Forward : public LineVisitor {
public:
    Forward(const std::function<void(const ErrorLine&)>& visit, const RunReport& report)
        : visit_(visit), explained_(report) {}
    void line(const ErrorLine& l) override {
        if (!explained_.left_out(l.line)) visit_(l);
    }
    void structure_error(StructureError e) override {
        explained_.structure_error(e.line);
        structure_ = true;
    }
    bool structure_ = false;

private:
    const std::function<void(const ErrorLine&)>& visit_;
    ExplainedLines explained_;
};

}  // namespace

std::optional<std::string> RunReport::info_value(const std::string& section, const std::string& key) const {
    for (const auto& [name, value] : info) {
        if (iequals(name, section + "/" + key)) return value;
    }
    return std::nullopt;
}

long RunReport::rule_index(unsigned long rule, bool warning) const {
    auto it = rule_lookup.find({rule, warning});
    if (it != rule_lookup.end()) return it->second;
    // The summary labels severity by the warning level, a line by its own figure.
    it = rule_lookup.find({rule, !warning});
    return it != rule_lookup.end() ? it->second : -1;
}

// A batch number or record code in the options settles the run. Otherwise the information files of
// the two programs are looked for, then a single batch run, and last an .err file standing alone.
// Where several candidates turn up at one step, it throws and leaves the choice to the caller.
RunReport load_run(const fs::path& dir, const LoadOptions& options) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw LoadError("not a directory: " + dir.string());
    if (options.batch) return load_batch(dir, *options.batch, options);
    if (options.record_code) {
        if (*options.record_code != "93042" && *options.record_code != "93041")
            throw LoadError("unknown record code " + *options.record_code + " (expected 93042 or 93041)");
        return load_comma(dir, *options.record_code, options);
    }
    std::vector<std::string> codes;
    for (const char* code : kRecordCodes) {
        if (fs::exists(dir / (std::string(code) + ".INF"), ec)) codes.push_back(code);
    }
    if (codes.size() > 1) throw LoadError("runs of both programs in " + dir.string() + ": choose one with --code");
    if (codes.size() == 1) return load_comma(dir, codes[0], options);
    if (auto batch = only_batch_in(dir)) return load_batch(dir, *batch, options);
    for (const char* code : kRecordCodes) {
        if (fs::exists(dir / (std::string(code) + ".err"), ec)) codes.push_back(code);
    }
    if (codes.size() > 1)
        throw LoadError("error files of both programs in " + dir.string() + ": choose one with --code");
    if (codes.size() == 1) return load_comma(dir, codes[0], options);
    throw LoadError("no information file (93042.INF, 93041.INF or NNNNNNNN.INF) in " + dir.string());
}

void for_each_line(const RunReport& report, const std::function<void(const ErrorLine&)>& visit) {
    if (report.held_lines) {
        for (const ErrorLine& l : *report.held_lines) visit(l);
        return;
    }
    Forward forward(visit, report);
    // Copied, as read_source writes the contract flag and the report is const. One Forward serves
    // all sources, so a data structure error in one is still known while the next is read.
    for (LineSource source : report.sources) read_source(source, forward);
}

LinePieces line_pieces(const RunReport& report, std::size_t piece_bytes) {
    // Only a run with a single comma-layout file and no held lines is cut; for others the result
    // has no pieces.
    if (report.held_lines || report.sources.size() != 1 || !report.sources.front().comma) return {};
    LinePieces cut{report.sources.front(), cut_into_pieces(report.sources.front().path, piece_bytes)};
    if (!cut.pieces.empty()) read_layout(cut.source, cut.pieces.front());
    return cut;
}

// False means the piece held a data structure error, whose effect on later pieces cannot be seen
// from here. By then visit has already been given the piece's lines.
bool for_each_line_in(const RunReport& report, const LineSource& source, const Piece& piece,
                      const std::function<void(const ErrorLine&)>& visit) {
    Forward forward(visit, report);
    read_comma_piece(source, piece, forward, nullptr);
    return !forward.structure_;
}

}  // namespace runfiles
