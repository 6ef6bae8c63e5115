// The JSON document: nlohmann builds and escapes every value; the arrays of
// lines are written one element at a time, so a run of millions of lines
// never has its whole document in memory.
#include <nlohmann/json.hpp>

#include "run_facts.hpp"
#include "run_loader.hpp"
#include "text_escape.hpp"
#include "time_text.hpp"
#include "writers.hpp"

namespace report {
namespace {

using json = nlohmann::ordered_json;

json text(const std::string& s) {
    return valid_utf8(s);
}

json optional_text(const std::optional<std::string>& v) {
    return v ? text(*v) : json(nullptr);
}

// Counters are numbers when the file holds a plain number.
json optional_number(const RunReport& r, const char* section, const char* key) {
    if (auto n = info_count(r, section, key)) return *n;
    return optional_text(r.info_value(section, key));
}

const char* severity(bool warning) {
    return warning ? "warning" : "error";
}

json data_file(const RunReport& r) {
    if (!r.data_file) return nullptr;
    const DataFile& d = *r.data_file;
    json j;
    j["name"] = text(d.name);
    j["path"] = text(d.path);
    j["found"] = d.found;
    j["size"] = d.found ? json(d.size) : json(nullptr);
    j["modified"] = d.found ? json(utc_iso(d.modified)) : json(nullptr);
    j["lines"] = d.found ? json(d.lines) : json(nullptr);
    j["newer_than_information_file"] = r.info_older_than_data;
    return j;
}

json run_figures(const RunReport& r) {
    auto info = [&](const char* section, const char* key) { return optional_text(r.info_value(section, key)); };
    json run;
    run["complete"] = r.complete();
    run["records"] = optional_number(r, "Main", "NumberOfRecords");
    run["errors"] = optional_number(r, "Main", "NumberOfErrors");
    run["warnings"] = optional_number(r, "Main", "NumberOfWarnings");
    run["checksum"] = info("Main", "Checksum");
    run["engine_version"] = info("Main", "Version");
    run["rules_version"] = info("Main", "RulesVersion");
    run["date_written"] = info("Main", "DateWritten");
    run["exit_code"] = optional_number(r, "Main", "ExitCode");
    run["seconds_elapsed"] = optional_number(r, "Time", "SecondsElapsed");
    run["records_per_second"] = optional_number(r, "Time", "SecondsPerRecord");
    run["error_limit"] = error_limit(r.command_line);
    json words = json::array();
    for (const std::string& w : r.command_line) words.push_back(text(w));
    run["command_line"] = words;
    run["data_structure_error"] = info("Flags", "DataStructureError");
    run["internal_error"] = info("Flags", "InternalError");
    return run;
}

json line_json(const ErrorLine& l) {
    json j;
    j["line"] = l.line;
    j["staff_id"] = text(l.staff_id);
    j["contract_id"] = l.contract_id ? text(*l.contract_id) : json(nullptr);
    j["field"] = l.field;
    j["field_name"] = text(l.field_name);
    j["rule"] = l.rule;
    j["severity"] = severity(l.warning());
    j["data"] = text(l.data);
    j["text"] = text(l.text);
    return j;
}

class Document {
public:
    explicit Document(std::ostream& out) : out_(out) { out_ << "{"; }
    ~Document() { out_ << "\n}\n"; }

    void member(const char* key, const json& value) {
        open(key);
        out_ << value.dump();
    }
    // An array with one element a line.
    template <typename Each>
    void array(const char* key, Each each) {
        open(key);
        out_ << "[";
        bool first = true;
        each([&](const json& element) {
            out_ << (first ? "\n  " : ",\n  ") << element.dump();
            first = false;
        });
        out_ << (first ? "]" : "\n]");
    }

private:
    void open(const char* key) {
        out_ << (first_ ? "\n" : ",\n") << json(key).dump() << ": ";
        first_ = false;
    }
    std::ostream& out_;
    bool first_ = true;
};

}  // namespace

void write_json(std::ostream& out, const RunReport& r) {
    Document doc(out);
    doc.member("format", "validator-report");
    doc.member("version", 2);
    doc.member("verdict", {{"result", result_name(r.verdict.result)},
                           {"reason", r.verdict.reason},
                           {"message", text(r.verdict.message)}});
    doc.member("generated", utc_iso(report_time()));
    doc.member("mode", r.mode);
    doc.member("record_code", r.record_code.empty() ? json(nullptr) : json(r.record_code));
    doc.member("batch_number", r.batch_number ? json(*r.batch_number) : json(nullptr));
    doc.member("data_file", data_file(r));
    json files = json::object();
    for (const auto& [role, path] : r.files) files[role] = text(path);
    doc.member("files", files);
    doc.member("run", run_figures(r));
    doc.member("totals", {{"lines", r.line_count},
                          {"error_lines", r.error_line_count},
                          {"warning_lines", r.warning_line_count},
                          {"structure_errors", r.structure_error_count}});
    doc.array("rules", [&](auto emit) {
        for (const RuleHit& h : r.rules)
            emit({{"rule", h.rule},
                  {"field", h.field},
                  {"field_name", text(h.field_name)},
                  {"severity", severity(h.warning)},
                  {"count", h.count},
                  {"text", text(h.text)}});
    });
    doc.array("fields", [&](auto emit) {
        for (const FieldHits& f : r.fields) emit({{"field", f.field}, {"name", text(f.name)}, {"count", f.count}});
    });
    doc.array("lines", [&](auto emit) { for_each_line(r, [&](const ErrorLine& l) { emit(line_json(l)); }); });
    doc.array("structure_errors", [&](auto emit) {
        for (const StructureError& e : r.structure_errors) emit({{"line", e.line}, {"message", text(e.message)}});
    });
    doc.array("notes", [&](auto emit) {
        for (const std::string& n : r.notes) emit(text(n));
    });
}

}  // namespace report
