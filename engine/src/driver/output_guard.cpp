#include "driver/output_guard.hpp"

#include <filesystem>
#include <system_error>

#include "failure.hpp"
#include "files/platform_files.hpp"

namespace engine {

namespace {

struct Named {
    const std::string* path;
    platform::FileFacts facts;
    bool exists;
    std::filesystem::path full = {};  // with its folders' links resolved, once asked for

    const std::filesystem::path& full_name() {
        if (full.empty()) {
            std::error_code ec;
            full = std::filesystem::weakly_canonical(*path, ec);
            if (ec) full = std::filesystem::path(*path).lexically_normal();
        }
        return full;
    }
};

Named named(const std::string& path) {
    Named n{&path, {}, false};
    n.exists = platform::facts_of(path, n.facts);
    return n;
}

// Only a regular file can be lost; a device or a pipe named twice is
// written as the user asked. Two names of files not there yet are the
// same file when they will be.
bool same(Named& output, Named& other) {
    if (output.exists != other.exists) return false;
    if (output.exists)
        return output.facts.regular && output.facts.device == other.facts.device &&
               output.facts.inode == other.facts.inode;
    return output.full_name() == other.full_name();
}

}  // namespace

std::vector<std::string> run_inputs(const Run& run) {
    const RecordDef& def = run.shared.def;
    const RunSettings& set = run.settings();
    std::vector<std::string> inputs{set.data_file, def.valid_entries_file, def.rule_text_file, def.long_text_file};
    for (const char* list : {"subjcode.csv", "postcode.csv"}) {
        inputs.emplace_back(list);
        inputs.push_back(set.reference_dir + list);
    }
    return inputs;
}

void refuse_outputs_over_inputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    std::vector<Named> in, out;
    for (const std::string& path : inputs) in.push_back(named(path));
    for (const std::string& path : outputs) out.push_back(named(path));
    for (size_t k = 0; k < out.size(); ++k) {
        for (Named& input : in)
            if (same(out[k], input)) raise_failure(FailureKind::output_is_input, *out[k].path);
        for (size_t j = 0; j < k; ++j)
            if (same(out[k], out[j])) raise_failure(FailureKind::output_named_twice, *out[k].path);
    }
}

}  // namespace engine
