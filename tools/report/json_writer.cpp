// The JSON document, one member a line; the arrays of lines are written one
// element at a time, so a run of millions of lines never has its whole
// document in memory.
#include <ostream>

#include "json_text.hpp"
#include "run_facts.hpp"
#include "run_loader.hpp"
#include "text_escape.hpp"
#include "time_text.hpp"
#include "writers.hpp"

namespace report {
namespace {

// Keeps a missing value apart from an empty one: the first becomes null, the second "".
std::optional<std::string> text(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    return valid_utf8(*v);
}

// Counters are numbers when the file holds a plain number.
void optional_number(JsonText& j, const runfiles::RunReport& r, const char* section, const char* key) {
    // The member can thus be a number, a string when the file holds something else, or null when
    // the value is missing. Readers have to expect all three.
    if (auto n = runfiles::info_count(r, section, key))
        j.value(*n);
    else
        j.value(text(r.info_value(section, key)));
}

const char* severity(bool warning) {
    return warning ? "warning" : "error";
}

void data_file(JsonText& j, const runfiles::RunReport& r) {
    // Null means that no data file was named; one that was named but not found still gets an
    // object, with found false.
    if (!r.data_file) {
        j.value(nullptr);
        return;
    }
    const runfiles::DataFile& d = *r.data_file;
    j.object().member("name", valid_utf8(d.name)).member("path", valid_utf8(d.path)).member("found", d.found);
    // Both branches write the same keys, so a reader finds size, modified and lines in either
    // case, as null for a file that was not found.
    if (d.found)
        j.member("size", static_cast<unsigned long long>(d.size))
            .member("modified", utc_iso(d.modified))
            .member("lines", d.lines);
    else
        j.member("size", nullptr).member("modified", nullptr).member("lines", nullptr);
    j.member("newer_than_information_file", r.info_older_than_data).end_object();
}

// The caller has written the key already; this writes exactly one value, the object. The same
// holds for the other functions here that take a JsonText and a report.
void run_figures(JsonText& j, const runfiles::RunReport& r) {
    auto info = [&](const char* name, const char* section, const char* key) {
        j.member(name, text(r.info_value(section, key)));
    };
    auto number = [&](const char* name, const char* section, const char* key) {
        // The key goes out first and optional_number() must then write one value, which it does on
        // both of its paths.
        j.key(name);
        optional_number(j, r, section, key);
    };
    j.object().member("complete", r.complete());
    number("records", "Main", "NumberOfRecords");
    number("errors", "Main", "NumberOfErrors");
    number("warnings", "Main", "NumberOfWarnings");
    info("checksum", "Main", "Checksum");
    info("engine_version", "Main", "Version");
    info("rules_version", "Main", "RulesVersion");
    info("date_written", "Main", "DateWritten");
    number("exit_code", "Main", "ExitCode");
    number("seconds_elapsed", "Time", "SecondsElapsed");
    number("records_per_second", "Time", "SecondsPerRecord");
    // Written as a bare number, where 0 stands for no limit.
    j.member("error_limit", runfiles::error_limit(r.command_line));
    j.key("command_line").array();
    for (const std::string& w : r.command_line) j.value(valid_utf8(w));
    j.end_array();
    info("data_structure_error", "Flags", "DataStructureError");
    info("internal_error", "Flags", "InternalError");
    j.end_object();
}

// What the front-end that ran the program said of the file, or null.
void front_end(JsonText& j, const runfiles::RunReport& r) {
    if (!r.front_end) {
        j.value(nullptr);
        return;
    }
    const runfiles::FrontEnd& f = *r.front_end;
    j.object().key("command").array();
    for (const std::string& w : f.command) j.value(valid_utf8(w));
    j.end_array().member("data_file", valid_utf8(f.data_file)).member("title_line", f.title_line);
    j.key("problems").array();
    for (const runfiles::FileProblem& p : f.problems)
        j.object()
            .member("line", p.line)
            .member("text", valid_utf8(p.text))
            .member("fix", valid_utf8(p.fix))
            .end_object();
    j.end_array().end_object();
}

// Each line repeats its field name, severity and text in full, so an element can be read without
// looking anything up in the rules array. A missing contract ID is written as null, not left out.
void line_json(JsonText& j, const runfiles::ErrorLine& l) {
    j.object()
        .member("line", l.line)
        .member("staff_id", valid_utf8(l.staff_id))
        .member("contract_id", text(l.contract_id))
        .member("field", l.field)
        .member("field_name", valid_utf8(l.field_name))
        .member("rule", l.rule)
        .member("severity", severity(l.warning()))
        .member("data", valid_utf8(l.data))
        .member("text", valid_utf8(l.text))
        .end_object();
}

// Writes the outermost object straight to the stream, while JsonText builds one member or element
// at a time in text_. That string must be empty between calls, and open() and flush() leave it so.
// The constructor writes the opening brace, but the closing one needs a call to end().
class Document {
public:
    explicit Document(std::ostream& out) : out_(out) { out_ << "{"; }
    void end() { out_ << "\n}\n"; }

    // write(JsonText&) writes the member's value.
    template <typename Write>
    void member(const char* key, Write write) {
        // The comma between members comes from open(), since each JsonText starts afresh and knows
        // nothing of what was written before.
        open(key);
        JsonText j(text_);
        write(j);
        flush();
    }
    // An array with one element a line; each(emit) calls emit(write) for
    // every element.
    template <typename Each>
    void array(const char* key, Each each) {
        open(key);
        out_ << "[";
        // The comma is put before an element, not after it, so the number of elements need not be
        // known ahead. An empty array comes out as "[]" on one line.
        bool first = true;
        // write runs and its text is flushed before emit returns, so it may refer to data that
        // lives only that long, such as the line being read.
        each([&](auto write) {
            out_ << (first ? "\n  " : ",\n  ");
            JsonText j(text_);
            write(j);
            flush();
            first = false;
        });
        out_ << (first ? "]" : "\n]");
    }

private:
    void open(const char* key) {
        out_ << (first_ ? "\n" : ",\n");
        // A passing JsonText serves only to quote and escape the key; the colon is added by hand
        // because value() writes none.
        JsonText(text_).value(key);
        out_ << text_ << ": ";
        text_.clear();
        first_ = false;
    }
    void flush() {
        out_ << text_;
        text_.clear();
    }
    std::ostream& out_;
    std::string text_;  // one member or element; its buffer is kept from line to line
    bool first_ = true;
};

}  // namespace

// The members come out in the order of these calls. The figures and totals are already in the
// report, so they can stand ahead of the lines, which are read only when their array is written.
void write_json(std::ostream& out, const runfiles::RunReport& r) {
    Document doc(out);
    doc.member("format", [](JsonText& j) { j.value("validator-report"); });
    doc.member("version", [](JsonText& j) { j.value(2); });
    doc.member("verdict", [&](JsonText& j) {
        j.object()
            .member("result", runfiles::result_name(r.verdict.result))
            .member("reason", valid_utf8(r.verdict.reason))
            .member("message", valid_utf8(r.verdict.message))
            .end_object();
    });
    doc.member("generated", [](JsonText& j) { j.value(utc_iso(report_time())); });
    doc.member("mode", [&](JsonText& j) { j.value(valid_utf8(r.mode)); });
    // An empty record code means there is none, and is written as null instead of "".
    doc.member("record_code", [&](JsonText& j) {
        if (r.record_code.empty())
            j.value(nullptr);
        else
            j.value(valid_utf8(r.record_code));
    });
    doc.member("batch_number", [&](JsonText& j) {
        if (r.batch_number)
            j.value(*r.batch_number);
        else
            j.value(nullptr);
    });
    doc.member("data_file", [&](JsonText& j) { data_file(j, r); });
    doc.member("files", [&](JsonText& j) {
        j.object();
        for (const auto& [role, path] : r.files) j.member(role, valid_utf8(path));
        j.end_object();
    });
    doc.member("run", [&](JsonText& j) { run_figures(j, r); });
    doc.member("front_end", [&](JsonText& j) { front_end(j, r); });
    // These are the full counts. structure_errors here can be larger than the number of elements
    // in the array of that name, which holds only the errors kept in the report.
    doc.member("totals", [&](JsonText& j) {
        j.object()
            .member("lines", r.line_count)
            .member("error_lines", r.error_line_count)
            .member("warning_lines", r.warning_line_count)
            .member("structure_errors", r.structure_error_count)
            .end_object();
    });
    // A rule hit both as error and as warning gives two elements with the same number, told apart
    // by severity.
    doc.array("rules", [&](auto emit) {
        for (const runfiles::RuleHit& h : r.rules)
            emit([&](JsonText& j) {
                j.object()
                    .member("rule", h.rule)
                    .member("field", h.field)
                    .member("field_name", valid_utf8(h.field_name))
                    .member("severity", severity(h.warning))
                    .member("count", h.count)
                    .member("text", valid_utf8(h.text))
                    .end_object();
            });
    });
    doc.array("fields", [&](auto emit) {
        for (const runfiles::FieldHits& f : r.fields)
            emit([&](JsonText& j) {
                j.object().member("field", f.field).member("name", valid_utf8(f.name)).member("count", f.count).end_object();
            });
    });
    // The lines are read one after another and each is written before the next is read, which
    // keeps memory use independent of their number.
    doc.array("lines", [&](auto emit) {
        runfiles::for_each_line(r, [&](const runfiles::ErrorLine& l) { emit([&](JsonText& j) { line_json(j, l); }); });
    });
    doc.array("structure_errors", [&](auto emit) {
        for (const runfiles::StructureError& e : r.structure_errors)
            emit([&](JsonText& j) { j.object().member("line", e.line).member("message", valid_utf8(e.message)).end_object(); });
    });
    doc.array("notes", [&](auto emit) {
        for (const std::string& n : r.notes) emit([&](JsonText& j) { j.value(valid_utf8(n)); });
    });
    doc.end();
}

}  // namespace report
