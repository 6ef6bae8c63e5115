#include <cstdlib>
#include <string>

#include "text_escape.hpp"
#include "writers.hpp"

namespace report {
namespace {

std::string optional_text(const std::optional<std::string>& value) {
    return value ? json_string(*value) : "null";
}

// Counters are written as numbers when the file holds a plain number.
std::string optional_number(const std::optional<std::string>& value) {
    if (!value || value->empty() || value->size() > 19 ||
        value->find_first_not_of("0123456789") != std::string::npos)
        return optional_text(value);
    std::size_t first = value->find_first_not_of('0');
    return first == std::string::npos ? "0" : value->substr(first);
}

}  // namespace

void write_json(std::ostream& out, const RunReport& r) {
    auto info = [&](const char* section, const char* key) { return r.info_value(section, key); };
    out << "{\n  \"format\": \"validator-report\",\n  \"version\": 1,\n";
    out << "  \"mode\": " << json_string(r.mode) << ",\n";
    out << "  \"record_code\": " << (r.record_code.empty() ? "null" : json_string(r.record_code)) << ",\n";
    out << "  \"batch_number\": " << (r.batch_number ? std::to_string(*r.batch_number) : "null") << ",\n";
    out << "  \"files\": {";
    for (std::size_t i = 0; i < r.files.size(); ++i)
        out << (i ? ", " : "") << json_string(r.files[i].first) << ": " << json_string(r.files[i].second);
    out << "},\n";

    out << "  \"run\": {\n";
    out << "    \"complete\": " << (r.complete() ? "true" : "false") << ",\n";
    out << "    \"records\": " << optional_number(info("Main", "NumberOfRecords")) << ",\n";
    out << "    \"errors\": " << optional_number(info("Main", "NumberOfErrors")) << ",\n";
    out << "    \"warnings\": " << optional_number(info("Main", "NumberOfWarnings")) << ",\n";
    out << "    \"checksum\": " << optional_text(info("Main", "Checksum")) << ",\n";
    out << "    \"engine_version\": " << optional_text(info("Main", "Version")) << ",\n";
    out << "    \"rules_version\": " << optional_text(info("Main", "RulesVersion")) << ",\n";
    out << "    \"date_written\": " << optional_text(info("Main", "DateWritten")) << ",\n";
    out << "    \"exit_code\": " << optional_number(info("Main", "ExitCode")) << ",\n";
    out << "    \"seconds_elapsed\": " << optional_number(info("Time", "SecondsElapsed")) << ",\n";
    out << "    \"records_per_second\": " << optional_number(info("Time", "SecondsPerRecord")) << ",\n";
    out << "    \"command_line\": [";
    for (std::size_t i = 0; i < r.command_line.size(); ++i) out << (i ? ", " : "") << json_string(r.command_line[i]);
    out << "],\n";
    out << "    \"data_structure_error\": " << optional_text(info("Flags", "DataStructureError")) << ",\n";
    out << "    \"internal_error\": " << optional_text(info("Flags", "InternalError")) << "\n  },\n";

    out << "  \"totals\": {\"lines\": " << r.lines.size() << ", \"error_lines\": " << r.error_lines()
        << ", \"warning_lines\": " << r.warning_lines() << ", \"structure_errors\": " << r.structure_errors.size()
        << "},\n";

    out << "  \"rules\": [";
    for (std::size_t i = 0; i < r.rules.size(); ++i) {
        const RuleHit& h = r.rules[i];
        out << (i ? ",\n" : "\n") << "    {\"rule\": " << h.rule << ", \"field\": " << h.field
            << ", \"field_name\": " << json_string(h.field_name) << ", \"severity\": \""
            << (h.warning ? "warning" : "error") << "\", \"count\": " << h.count
            << ", \"text\": " << json_string(h.text) << "}";
    }
    out << (r.rules.empty() ? "],\n" : "\n  ],\n");

    out << "  \"fields\": [";
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        const FieldHits& f = r.fields[i];
        out << (i ? ",\n" : "\n") << "    {\"field\": " << f.field << ", \"name\": " << json_string(f.name)
            << ", \"count\": " << f.count << "}";
    }
    out << (r.fields.empty() ? "],\n" : "\n  ],\n");

    out << "  \"lines\": [";
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const ErrorLine& l = r.lines[i];
        out << (i ? ",\n" : "\n") << "    {\"line\": " << l.line << ", \"staff_id\": " << json_string(l.staff_id)
            << ", \"contract_id\": " << optional_text(l.contract_id) << ", \"field\": " << l.field
            << ", \"field_name\": " << json_string(l.field_name) << ", \"rule\": " << l.rule
            << ", \"severity\": " << l.severity << ", \"data\": " << json_string(l.data)
            << ", \"text\": " << json_string(l.text) << "}";
    }
    out << (r.lines.empty() ? "],\n" : "\n  ],\n");

    out << "  \"structure_errors\": [";
    for (std::size_t i = 0; i < r.structure_errors.size(); ++i) {
        const StructureError& e = r.structure_errors[i];
        out << (i ? ", " : "") << "{\"line\": " << e.line << ", \"message\": " << json_string(e.message) << "}";
    }
    out << "],\n  \"notes\": [";
    for (std::size_t i = 0; i < r.notes.size(); ++i) out << (i ? ", " : "") << json_string(r.notes[i]);
    out << "]\n}\n";
}

}  // namespace report
