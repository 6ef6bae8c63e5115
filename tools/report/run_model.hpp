// What a report shows about one run, gathered from its output files.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace report {

struct ErrorLine {
    unsigned long line = 0;
    std::string staff_id;
    std::optional<std::string> contract_id;  // contract program only
    unsigned field = 0;
    std::string field_name;
    unsigned long rule = 0;
    unsigned severity = 0;
    std::string data;  // as shown by the program, without the angle brackets
    std::string text;  // explanation or short text; may be empty
};

struct RuleHit {
    unsigned long rule = 0;
    unsigned field = 0;
    std::string field_name;
    bool warning = false;
    unsigned long count = 0;
    std::string text;
};

struct FieldHits {
    unsigned field = 0;
    std::string name;
    unsigned long count = 0;
};

struct StructureError {
    unsigned long line = 0;  // 0 when the file does not say
    std::string message;
};

struct RunReport {
    std::string mode;  // "comma" or "batch"
    std::string record_code;
    std::optional<unsigned long> batch_number;
    std::vector<std::pair<std::string, std::string>> files;  // role, path

    // Information-file values; absent when the run did not write them.
    std::map<std::string, std::string> info;  // "Section/Key" -> value
    std::vector<std::string> command_line;

    std::vector<ErrorLine> lines;
    std::vector<RuleHit> rules;     // by count, most first
    std::vector<FieldHits> fields;  // by field number
    std::vector<StructureError> structure_errors;
    std::vector<std::string> notes;

    std::optional<std::string> info_value(const std::string& section, const std::string& key) const;
    bool complete() const { return info_value("Main", "NumberOfRecords").has_value(); }
    unsigned long error_lines() const;
    unsigned long warning_lines() const;
};

}  // namespace report
