/*
 * Works out what a finished run amounts to from its command line, its information file, its
 * counted lines and its data file. judge is the entry: judge_figures first asks whether the run
 * reached its end, then whether it covered the whole data file, and only then counts errors and
 * warnings, so an incomplete check is not reported as passed or failed. Problems named by a
 * front-end are laid over that result last. Figures recorded in the information file come before
 * those counted from the error lines.
 */
#include "run_facts.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <algorithm>
#include <climits>

#include "line_parsers.hpp"

namespace fs = std::filesystem;

namespace runfiles {

// Word 0 is the program itself. The first later word without a leading "-" is taken, an empty word
// included.
std::optional<std::string> data_file_argument(const std::vector<std::string>& command_line) {
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        if (command_line[i].empty() || command_line[i][0] != '-') return command_line[i];
    }
    return std::nullopt;
}

// Without an -e option the limit is 1000, and of several the last one counts. A bare "-e" has no
// digits and gives 0, which judge_figures takes as no limit.
unsigned long long error_limit(const std::vector<std::string>& command_line) {
    unsigned long long limit = 1000;
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        const std::string& w = command_line[i];
        if (w.size() < 2 || w[0] != '-' || (w[1] != 'e' && w[1] != 'E')) continue;
        // Leading blanks, a sign, digits up to the first other character, held
        // in 32 bits as the programs hold it.
        const char* p = w.c_str() + 2;
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        bool negative = false;
        // The pointer moves past either sign, but only "-" sets negative.
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        std::int64_t v = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            v = std::min<std::int64_t>(v * 10 + (*p - '0'), std::int64_t{INT32_MAX} + 1);
        // The loop holds v at 2147483648, one above the largest positive value, so that the
        // smallest negative one can still be formed. "-e3000000000" therefore ends as 2147483647.
        std::int32_t value = static_cast<std::int32_t>(negative ? -v : std::min<std::int64_t>(v, INT32_MAX));
        // A negative value turns into a large limit: "-e-1" gives 4294967295.
        std::uint32_t kept = static_cast<std::uint32_t>(value);
        limit = kept;
    }
    return limit;
}

DataFile look_up_data_file(const fs::path& run_dir, const std::string& name,
                           std::optional<unsigned long long> known_lines) {
    DataFile file;
    file.name = name;
    fs::path path(name);
    if (path.is_relative()) path = run_dir / path;
    file.path = path.string();
    struct stat st;
    // Returns with found as it was first set, so a missing file or a folder is an answer and not
    // an error.
    if (::stat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return file;
    // A count the caller already has saves reading the whole file.
    if (known_lines) {
        file.lines = *known_lines;
        file.found = true;
        file.size = static_cast<std::uintmax_t>(st.st_size);
        file.modified = st.st_mtime;
        return file;
    }
    std::FILE* in = std::fopen(file.path.c_str(), "rb");
    if (!in) return file;
    char buf[1 << 16];
    std::size_t n;
    // Starting with a line feed keeps an empty file at 0 lines, as the test after the loop then
    // adds nothing.
    char last = '\n';
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
        for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', buf + n - p))); ++p) ++file.lines;
        last = buf[n - 1];
    }
    bool read_error = std::ferror(in) != 0;
    std::fclose(in);
    // lines may hold a partial count here; it means something only when found is true.
    if (read_error) return file;
    if (last != '\n') ++file.lines;  // a last line without a line feed
    file.found = true;
    file.size = static_cast<std::uintmax_t>(st.st_size);
    file.modified = st.st_mtime;
    return file;
}

std::optional<unsigned long long> info_count(const RunReport& report, const char* section, const char* key) {
    auto v = report.info_value(section, key);
    // Nineteen digits at most fit in 64 bits, so the conversion cannot overflow. A missing or
    // malformed figure gives nullopt, which lets callers fall back to their own count.
    if (!v || v->empty() || v->size() > 19 || v->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::strtoull(v->c_str(), nullptr, 10);
}

std::string with_commas(unsigned long long n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit with a multiple of three digits from it to the end,
        // except the first: 1234567 has seven, so they fall at i = 1 and i = 4, giving 1,234,567.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

std::string plural(unsigned long long n, const char* one, const char* many) {
    return with_commas(n) + " " + (n == 1 ? one : many);
}

// Tells why a run has no usable figures, from the most basic cause on: no information file, an
// internal error, a data structure error, and last no statistics without any flag.
Verdict ended_early(const RunReport& r) {
    if (!r.info_found)
        return {Result::incomplete, "no_information_file",
                "ended before it wrote its information file: an internal error ended it (a reference file that "
                "cannot be opened, for instance) or it was interrupted"};
    if (auto ierr = r.info_value("Flags", "InternalError"))
        return {Result::incomplete, "internal_error",
                "ended by an internal error (" + (ierr->empty() ? std::string("unnamed") : *ierr) +
                    ") before it checked the file"};
    if (auto dse = r.info_value("Flags", "DataStructureError")) {
        // The message from the error lines is preferred; the flag's value stands in when none was
        // read, and the line number is then searched for in that text.
        std::string message = r.structure_errors.empty() ? *dse : r.structure_errors.front().message;
        unsigned long line =
            r.structure_errors.empty() ? message_line_number(message) : r.structure_errors.front().line;
        while (!message.empty() && (message.back() == ' ' || message.back() == '\n')) message.pop_back();
        std::size_t first = message.find_first_not_of(" \n");
        message.erase(0, first == std::string::npos ? message.size() : first);
        // The message may span several lines, and the verdict puts it into one sentence.
        for (char& c : message)
            if (c == '\n') c = ' ';
        std::string where = line ? "stopped at line " + with_commas(line) : "stopped";
        return {Result::incomplete, "structure_error",
                where + " by a data structure error" + (message.empty() ? "" : ": " + message)};
    }
    return {Result::incomplete, "no_statistics",
            "ended before it recorded its statistics: it was interrupted or ended by an internal error"};
}

}  // namespace

bool found_errors(const RunReport& r) {
    // A recorded count of 0 is kept as it is; the counted lines stand in only when the figure is
    // missing or unreadable.
    return info_count(r, "Main", "NumberOfErrors").value_or(r.error_line_count) != 0 || r.structure_error_count != 0 ||
           r.info_value("Flags", "DataStructureError").has_value();
}

Verdict judge_figures(const RunReport& r);

// A problem a front-end named fails the file, as the front-end's verdict does.
Verdict judge(const RunReport& r) {
    Verdict v = judge_figures(r);
    const std::size_t problems = r.front_end ? r.front_end->problems.size() : 0;
    // Only a passed result is turned into a failed one. Incomplete and failed verdicts keep their
    // own reason.
    if (v.result != Result::passed || problems == 0) return v;
    return {Result::failed, "file_problems",
            plural(problems, "problem", "problems") + " of the file named before the run; " + v.message};
}

Verdict judge_figures(const RunReport& r) {
    // An internal error overrides figures that look complete.
    if (!r.complete() || r.info_value("Flags", "InternalError")) return ended_early(r);
    const unsigned long long records = info_count(r, "Main", "NumberOfRecords").value_or(0);
    const unsigned long long errors = info_count(r, "Main", "NumberOfErrors").value_or(r.error_line_count);
    const unsigned long long warnings = info_count(r, "Main", "NumberOfWarnings").value_or(r.warning_line_count);
    const unsigned long long limit = error_limit(r.command_line);
    // A limit of 0 means there is none, and without this test every run would count as having
    // reached it.
    const bool at_limit = limit != 0 && errors >= limit;
    const bool data_known = r.data_file && r.data_file->found;

    const std::string advice = "stopped at line " + with_commas(records) + " by the error limit of " +
                               with_commas(limit) + "; run again with -e0 to check the whole file";
    // A front-end's row of column titles is a line but no record.
    const unsigned long title = r.front_end ? r.front_end->title_line : 0;
    // With a title row, a file of 101 lines has 100 records to check. The comparison keeps a file
    // too short to hold that row from losing a line, and 0 from wrapping around.
    const unsigned long long lines =
        data_known ? r.data_file->lines - (title && r.data_file->lines >= title ? 1 : 0) : 0;
    // Fewer records than lines means part of the file went unchecked, whatever errors were found;
    // the limit is named as the cause only if it was reached. When all lines were checked,
    // reaching it does not matter.
    if (data_known && records < lines) {
        if (at_limit) return {Result::incomplete, "error_limit", advice};
        return {
            Result::incomplete, "records_short",
            "checked " + with_commas(records) + " of the data file's " + with_commas(lines) +
                (title ? " records" : " lines")};
    }
    // Without the data file nothing shows whether the limit cut the run short, so the result stays
    // incomplete.
    if (!data_known && at_limit)
        return {Result::incomplete, "error_limit",
                "reached the error limit of " + with_commas(limit) + " at line " + with_commas(records) +
                    " and the data file is not at hand to tell whether lines were left; run again with -e0 "
                    "to check the whole file"};

    // The flag alone counts as one error when no message was read for it.
    const unsigned long long structure =
        std::max<unsigned long long>(r.structure_error_count, r.info_value("Flags", "DataStructureError") ? 1 : 0);
    if (errors || structure) {
        std::string counts = plural(errors, "error", "errors") + ", " + plural(warnings, "warning", "warnings");
        if (structure) counts += ", " + plural(structure, "data structure error", "data structure errors");
        return {Result::failed, "errors", counts + " in " + plural(records, "record", "records")};
    }
    // Warnings do not fail a file; they only change the reason given with the passed result.
    if (warnings)
        return {
            Result::passed, "warnings",
            "no errors, " + plural(warnings, "warning", "warnings") + " in " + plural(records, "record", "records")};
    return {Result::passed, "clean", "no errors or warnings in " + plural(records, "record", "records")};
}

}  // namespace runfiles
