// The three reference-file loaders: valid entries, subject codes, postcodes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "code_index.hpp"
#include "run_state.hpp"

namespace engine {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A directory opens on some systems but never reads; it is no file here.
File open_for_reading(const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) return nullptr;
    return File(std::fopen(name.c_str(), "r"));
}

// Reads one whole line, however long, without its line end (LF or CR LF).
bool read_line(FILE* f, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF && line.empty()) return false;
    if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

struct Columns {
    FLD rows[3] = {};
    Columns() {
        const char* names[3] = {"Abbrev", "Code", "Desc"};
        for (int k = 0; k < 3; ++k) {
            rows[k].number = k + 1;
            std::snprintf(rows[k].name, sizeof rows[k].name, "%s", names[k]);
        }
    }
};

// Reads every entry of the file and hands its Abbrev and Code texts to `add`.
template <typename Add>
void read_entries(FILE* f, const char* name, Add add) {
    Columns columns;
    std::string line;
    std::string buffer;
    while (read_line(f, line)) {
        // The splitter writes NULs in place and may look a little past the
        // text, so it works on a copy with a NUL tail.
        buffer.assign(line);
        buffer.append(4, '\0');
        for (FLD& row : columns.rows) row.start = 0;
        int found = split_csv_line(buffer.data(), columns.rows, 3);
        if (found < 2) continue;  // no code column, or broken quoting
        add(buffer.data() + columns.rows[0].start, buffer.data() + columns.rows[1].start);
    }
    if (std::ferror(f)) {
        const RunState& s = state();
        if (!s.settings.batch_mode) std::fprintf(s.con_err, "Can't read: %s\n", name);
        internal_error(IERR_FINPUT);
    }
}

[[noreturn]] void cannot_open(const char* name) {
    const RunState& s = state();
    if (!s.settings.batch_mode) std::fprintf(s.con_err, "Can't open: %s\n", name);
    internal_error(IERR_FINPUT);
}

void reset_statistics() {
    RunState& s = state();
    s.stat_entries = s.stat_bytes = s.stat_reallocations = 0;
}

void shrink(FLD& row) {
    if (!row.codes || row.code_count == row.code_capacity) {
        return;
    }
    size_t bytes = size_t{row.code_count} * sizeof(const char*);
    void* shrunk = std::realloc(row.codes, bytes);
    if (!shrunk) {
        const RunState& s = state();
        if (!s.settings.batch_mode)
            std::fprintf(s.con_err, "Failed reallocating %u bytes on Cleanup.\n", static_cast<unsigned>(bytes));
        internal_error(IERR_MEMORY);
    }
    for (const char**& a : state().code_arrays)
        if (a == row.codes) a = static_cast<const char**>(shrunk);
    row.codes = static_cast<const char**>(shrunk);
    row.code_capacity = row.code_count;
}

void report(const char* format) {
    const RunState& s = state();
    if (s.settings.batch_mode) return;
    std::fprintf(s.con_out, format, static_cast<unsigned long>(s.stat_entries),
                 static_cast<unsigned long>(s.stat_bytes), static_cast<unsigned long>(s.stat_reallocations));
}

// Subject codes and postcodes: current directory first, then reference_dir.
int load_standalone(FLD& list, const char* name, const char* loading, const char* finished) {
    RunState& s = state();
    File f = open_for_reading(name);
    if (!f) f = open_for_reading(s.settings.reference_dir + name);
    if (!f) cannot_open(name);
    if (!s.settings.batch_mode) std::fputs(loading, s.con_out);
    reset_statistics();
    read_entries(f.get(), name, [&](const char*, const char* code) { add_code(list, code); });
    f.reset();
    shrink(list);
    index_code_list(list);
    report(finished);
    return 1;
}

}  // namespace

int load_valid_entries() {
    RunState& s = state();
    const char* name = s.def->valid_entries_file;
    File f = open_for_reading(name);
    if (!f) cannot_open(name);
    if (!s.settings.batch_mode) std::fputs("Loading Valid Entries\n", s.con_out);
    reset_statistics();
    read_entries(f.get(), name, [&](const char* abbrev, const char* code) {
        // An unknown name gives index 0, so its code joins the first field.
        uint32_t index = field_index(abbrev);
        if (index < s.fields.size()) add_code(s.fields[index], code);
    });
    f.reset();
    for (FLD& row : s.fields) shrink(row);
    for (const FLD& row : s.fields) index_code_list(row);
    report("Finished Reading %lu Valid Entries.\nValid Entries need %lu bytes of memory. %lu Reallocations were made\n\n");
    return 1;
}

int load_subject_codes() {
    return load_standalone(state().subject_codes, "subjcode.csv", "Loading SUBJCODEs\n",
                           "Finished Reading %lu SUBJCODEs.\nSUBJCODEs need %lu bytes of memory. %lu Reallocations were made\n\n");
}

int load_postcodes() {
    return load_standalone(state().postcodes, "postcode.csv", "Loading POSTCODEs\n",
                           "Finished Reading %lu POSTCODEs.\nPOSTCODEs need %lu bytes of memory. %lu Reallocations were made\n\n");
}

}  // namespace engine
