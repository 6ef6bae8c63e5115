// What a report shows about one run, gathered from its output files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace runfiles {

struct ErrorLine {
    unsigned long line = 0;
    std::string staff_id;
    std::optional<std::string> contract_id;  // contract program only
    unsigned field = 0;
    std::string field_name;
    unsigned long rule = 0;
    unsigned severity = 0;  // as written: 99, 9, ...; 10 or more is an error
    std::string data;       // as shown by the program, without the angle brackets
    std::string text;       // explanation or short text; may be empty

    bool warning() const { return severity < 10; }
};

struct RuleHit {
    unsigned long rule = 0;
    unsigned field = 0;
    std::string field_name;
    bool warning = false;
    unsigned long long count = 0;  // breaches the run counted
    std::string text;
};

struct FieldHits {
    unsigned field = 0;
    std::string name;
    unsigned long long count = 0;
};

struct StructureError {
    unsigned long line = 0;  // 0 when the file does not say
    std::string message;
};

// The data file the run checked, looked up beside the run's other files.
struct DataFile {
    std::string name;  // as typed on the command line
    std::string path;  // where it was looked for
    bool found = false;
    std::uintmax_t size = 0;
    std::time_t modified = 0;
    unsigned long long lines = 0;  // as the programs count them
};

// A file of error lines, read again when the report is written.
struct LineSource {
    std::string path;
    bool comma = true;  // the comma layout, else a batch errors/warnings file
    bool contract = false;
};

// A mistake of the file that a front-end named before the run (a row of
// column titles, a byte-order mark), with its fix.
struct FileProblem {
    unsigned long line = 0;  // 0 for the whole file
    std::string text, fix;
};

// What the front-end that ran the program knows beyond the program's own
// files. validate-return fills it for its page and keeps it beside the
// files of --keep (front_end_file.hpp), where validator-report reads it.
struct FrontEnd {
    std::vector<std::string> command;  // the user's own command line
    std::string data_file;             // the file the user named, as a path from the kept folder
    unsigned long title_line = 0;      // the row of column titles, not a record; 0 for none
    std::vector<unsigned long> explained_lines;  // more lines whose breaches a named problem explains, ascending
    std::vector<FileProblem> problems;
    // The front-end's own count, where it gave one.
    std::optional<unsigned long long> records, errors, warnings;
};

enum class Result { passed, failed, incomplete };

// The word for a result, as the page and the JSON both write it.
inline const char* result_name(Result r) {
    switch (r) {
        case Result::passed:
            return "passed";
        case Result::failed:
            return "failed";
        case Result::incomplete:
            break;
    }
    return "incomplete";
}

struct Verdict {
    Result result = Result::incomplete;
    std::string reason;   // clean, warnings, errors, error_limit, structure_error, ...
    std::string message;  // one sentence for a person
};

struct RunReport {
    std::string mode;  // "comma" or "batch"
    std::string record_code;
    std::optional<unsigned long> batch_number;
    std::vector<std::pair<std::string, std::string>> files;  // role, path

    // Information-file values; absent when the run did not write them.
    std::map<std::string, std::string> info;  // "Section/Key" -> value
    std::vector<std::string> command_line;
    bool info_found = true;
    std::time_t info_modified = 0;
    std::optional<DataFile> data_file;  // absent when no data file was named

    std::vector<LineSource> sources;
    // Lines a caller chose in place of the run's files (which may be gone).
    std::shared_ptr<const std::vector<ErrorLine>> held_lines;
    // When set, the error lines of a record that a data structure error or
    // the line of column titles explains are left out of the counts, the
    // tables and the lines, and counted apart.
    bool lines_read = true;  // the counts, tables and structure errors come from the lines
    bool leave_out_explained = false;
    unsigned long title_line = 0;  // 0: none
    std::vector<unsigned long> explained_lines;  // more such lines, ascending
    unsigned long long left_out_errors = 0, left_out_warnings = 0;
    unsigned long long line_count = 0, error_line_count = 0, warning_line_count = 0;
    bool contract_ids = false;  // the lines carry a contract identifier

    std::vector<RuleHit> rules;                    // by count, most first
    std::vector<FieldHits> fields;                 // by field number
    std::vector<StructureError> structure_errors;  // the first kKeptStructureErrors
    unsigned long long structure_error_count = 0;
    std::vector<std::string> notes;

    std::optional<FrontEnd> front_end;  // the run was made by a front-end

    Verdict verdict;
    bool info_older_than_data = false;

    static constexpr std::size_t kKeptStructureErrors = 1000;

    std::optional<std::string> info_value(const std::string& section, const std::string& key) const;
    bool complete() const { return info_value("Main", "NumberOfRecords").has_value(); }
    // Index into rules of a line's rule, or -1.
    long rule_index(unsigned long rule, bool warning) const;

    std::map<std::pair<unsigned long, bool>, long> rule_lookup;  // filled with rules
};

// Which error lines leave_out_explained leaves out. A record's data
// structure error comes before its breaches, so the last one is enough.
class ExplainedLines {
public:
    explicit ExplainedLines(const RunReport& r)
        : on_(r.leave_out_explained), title_(r.title_line), more_(r.explained_lines) {}
    void structure_error(unsigned long line) { last_structure_ = line; }
    bool left_out(unsigned long line) const {
        return on_ && line != 0 &&
               (line == title_ || line == last_structure_ ||
                (!more_.empty() && std::binary_search(more_.begin(), more_.end(), line)));
    }

private:
    bool on_;
    unsigned long title_, last_structure_ = 0;
    const std::vector<unsigned long>& more_;
};

}  // namespace runfiles
