// The three reference-file loaders: valid entries, subject codes, postcodes.
#include "reference/code_loaders.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "failure.hpp"
#include "files/text_file.hpp"
#include "input/record.hpp"
#include "reference/code_tables.hpp"

namespace engine {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File open_list(const std::string& name) {
    return File(open_for_reading(name, "r"));
}

// Reads every entry of the file and hands its Abbrev and Code texts to
// `add`; the third column (Desc) is not used.
template <typename Add>
void read_entries(FILE* f, const char* name, Add add) {
    std::string line;
    std::string buffer;
    while (read_text_line(f, line)) {
        // The splitter writes NULs in place and may look a little past the
        // text, so it works on a copy with a NUL tail.
        buffer.assign(line);
        buffer.append(4, '\0');
        int32_t starts[3] = {};
        int found = split_csv_line(buffer.data(), starts, 3);
        if (found < 2) continue;  // no code column, or broken quoting
        add(buffer.data() + starts[0], buffer.data() + starts[1]);
    }
    if (std::ferror(f)) raise_failure(FailureKind::cannot_read, name);
}

void reset_statistics(CodeTables& codes) {
    codes.stat_entries = codes.stat_bytes = codes.stat_reallocations = 0;
}

void shrink(CodeList& list) {
    if (!list.codes || list.code_count == list.code_capacity) return;
    size_t bytes = size_t{list.code_count} * sizeof(const char*);
    void* shrunk = std::realloc(list.codes, bytes);
    if (!shrunk) raise_failure(FailureKind::list_cleanup, bytes);
    list.codes = static_cast<const char**>(shrunk);
    list.code_capacity = list.code_count;
}

// The statistics line of a loaded file, whose format takes entries, bytes
// and reallocations.
void report(const Run& run, const char* format) {
    const CodeTables& codes = run.shared.codes;
    run.tell(format, static_cast<unsigned long>(codes.stat_entries), static_cast<unsigned long>(codes.stat_bytes),
             static_cast<unsigned long>(codes.stat_reallocations));
}

// Subject codes and postcodes: current directory first, then reference_dir.
int load_standalone(Run& run, CodeList& list, const char* name, const char* loading, const char* finished) {
    File f = open_list(name);
    if (!f) f = open_list(run.settings().reference_dir + name);
    if (!f) raise_failure(FailureKind::cannot_open_list, name);
    run.tell("%s", loading);
    reset_statistics(run.shared.codes);
    read_entries(f.get(), name, [&](const char*, const char* code) { add_code(run, list, code); });
    f.reset();
    shrink(list);
    index_code_list(list);
    report(run, finished);
    return 1;
}

}  // namespace

uint32_t field_index(const RecordDef& def, const char* name) {
    for (uint32_t i = 0; i < def.field_count; ++i)
        if (std::strncmp(def.fields[i].name, name, sizeof(def.fields[i].name)) == 0) return i;
    return kNoField;
}

int load_valid_entries(Run& run) {
    const RecordDef& def = run.shared.def;
    const char* name = def.valid_entries_file;
    File f = open_list(name);
    if (!f) raise_failure(FailureKind::cannot_open_list, name);
    run.tell("Loading Valid Entries\n");
    std::vector<CodeList>& lists = run.shared.codes.fields;
    reset_statistics(run.shared.codes);
    read_entries(f.get(), name, [&](const char* abbrev, const char* code) {
        // The codes of a name the record does not have join the first field.
        uint32_t index = field_index(def, abbrev);
        if (index == kNoField) index = 0;
        if (index < lists.size()) add_code(run, lists[index], code);
    });
    f.reset();
    for (CodeList& list : lists) shrink(list);
    for (CodeList& list : lists) index_code_list(list);
    for (size_t k = 0; k < lists.size(); ++k) run.shared.codes.field_keys[k] = fresh_keys(lists[k]);
    report(
        run,
        "Finished Reading %lu Valid Entries.\nValid Entries need %lu bytes of memory. %lu Reallocations were made\n\n");
    return 1;
}

int load_subject_codes(Run& run) {
    CodeTables& codes = run.shared.codes;
    codes.subject_keys = CodeKeys{};
    load_standalone(
        run, run.shared.codes.subjects, "subjcode.csv", "Loading SUBJCODEs\n",
        "Finished Reading %lu SUBJCODEs.\nSUBJCODEs need %lu bytes of memory. %lu Reallocations were made\n\n");
    codes.subject_keys = fresh_keys(codes.subjects);
    return 1;
}

int load_postcodes(Run& run) {
    return load_standalone(
        run, run.shared.codes.postcodes, "postcode.csv", "Loading POSTCODEs\n",
        "Finished Reading %lu POSTCODEs.\nPOSTCODEs need %lu bytes of memory. %lu Reallocations were made\n\n");
}

}  // namespace engine
