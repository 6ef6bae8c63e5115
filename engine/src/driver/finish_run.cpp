// End of run: console summary, statistics keys, control-file update and the
// advice about what the control file still lacks.
#include "driver/finish_run.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "char_class.hpp"
#include "driver/run_files.hpp"
#include "driver/output_guard.hpp"
#include "files/info_file.hpp"

namespace engine {
namespace {

enum Advice : unsigned {
    kNoName = 1,
    kNoEmail = 2,
    kNoTelephone = 4,
    kNoFax = 8,
    kWrongDataName = 16,
};

// A number as its key's text.
struct KeyText {
    char text[32];
};

KeyText number_text(unsigned long value) {
    KeyText t;
    std::snprintf(t.text, sizeof t.text, "%lu", value);
    return t;
}

void set_key(Run& run, const char* section, const char* key, unsigned long value) {
    run.files.info.set(section, key, number_text(value).text);
}

// The identifier names a file, so only letters and digits may reach it.
bool safe_identifier(const char* id) {
    for (const char* p = id; *p; ++p)
        if (!is_digit_char(*p) && !is_letter_char(*p)) return false;
    return true;
}

const char* base_name(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

// The control file, read once, changed in memory as rewriting it at every
// key would change it, and written once.
class ControlFile {
public:
    explicit ControlFile(std::string path) : path_(std::move(path)), file_(info_load(path_)) {}
    // A file that can be neither read nor made takes no keys.
    void set(const char* section, const char* key, const char* value) {
        if (file_.usable) file_.tree.set(section, key, value);
    }
    std::string get(const char* section, const char* key) const { return file_.tree.get(section, key); }
    void save() const {
        if (file_.usable) info_save(path_, file_.tree, nullptr);
    }

private:
    std::string path_;
    InfoOnDisk file_;
};

// Fills in the contact key when it is empty; true when it was.
bool fill_contact(const Run& run, const char* key, const char* echo, ControlFile& control) {
    if (!control.get("Contact", key).empty()) return false;
    control.set("Contact", key, "");
    std::fprintf(run.con.out, echo, "");
    return true;
}

const char* format_name(InputFormat format) {
    switch (format) {
        case InputFormat::comma:
            return "csv";
        case InputFormat::tab:
            return "tsv";
        default:
            return "asc";
    }
}

unsigned update_control_file(const Run& run, const char* checksum, std::string& expected) {
    const RecordDef& def = run.shared.def;
    const RunSettings& set = run.settings();
    FILE* out = run.con.out;
    char path[64];
    // The institution is at most four characters; the precision says so to the compiler.
    std::snprintf(path, sizeof path, "%.4s_%03u.ctl", run.institution, def.record_number);
    // Named by the data, so it may name the data file itself.
    refuse_outputs_over_inputs({path}, run_inputs(run));
    ControlFile control(path);

    control.set("Institution", "TELOID", run.institution);
    control.set("Data", "RecordType", def.record_code);
    const char* format = format_name(set.input_format);
    std::fprintf(out, "\nUpdating Control File %s...\n", path);
    control.set("Data", "Format", format);
    std::fprintf(out, "    Format=%s\n", format);
    const KeyText records = number_text(run.records);
    control.set("Control", "NumberOfRecords", records.text);
    std::fprintf(out, "    NumberOfRecords=%s\n", records.text);
    control.set("Control", "Checksum", checksum);
    std::fprintf(out, "    Checksum=%s\n", checksum);
    control.set("Control", "AutoControl", "True");
    if (control.get("Control", "Transaction").empty()) {
        control.set("Control", "Transaction", "Create");
        std::fprintf(out, "    Transaction=%s\n", "Create");
    }

    unsigned advice = 0;
    if (fill_contact(run, "Name", "    Name=%s\n", control)) advice |= kNoName;
    if (fill_contact(run, "Email", "    Email=%s\n", control)) advice |= kNoEmail;
    if (fill_contact(run, "Telephone", "    Telephone=%s\n", control)) advice |= kNoTelephone;
    if (fill_contact(run, "Fax", "    Fax=%s\n", control)) advice |= kNoFax;
    control.save();

    std::snprintf(path, sizeof path, "%.4s_%03u.%s", run.institution, def.record_number,
                  set.input_format == InputFormat::comma ? "csv" : "asc");
    expected = path;
    if (!same_ignoring_case(base_name(set.data_file), path)) advice |= kWrongDataName;
    return advice;
}

void write_advice(const Run& run, unsigned advice, const std::string& expected) {
    FILE* out = run.con.out;
    if (advice) std::fprintf(out, "\nNote - the following action(s) need to be taken.\n");
    if (advice & kNoName) std::fprintf(out, "    Edit the control file to include a Contact Name.\n");
    if (advice & kNoTelephone) std::fprintf(out, "    Edit the control file to include a Contact Telephone #.\n");
    if ((advice & kNoEmail) && (advice & kNoFax))
        std::fprintf(out, "    Edit the control file to include either a Contact Email or Fax #.\n");
    if (advice & kWrongDataName) std::fprintf(out, "    The Data File should be called %s.\n", expected.c_str());
}

}  // namespace

void finish_run(Run& run, char** argv, int argc) {
    const RunSettings& st = run.settings();
    const RunTotals& totals = run.totals;
    RunInfoFile& info = run.files.info;
    unsigned long lines = run.records;
    unsigned long elapsed = (unsigned long)(run.end_time - run.start_time);
    unsigned long rate = elapsed ? lines / elapsed : lines;
    // Bytes above 127 only reach the checksum under -y; they print sign-extended.
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "%u", (uint32_t)(int32_t)(int8_t)totals.checksum);

    run.tell("\n\nComplete. %lu lines from %s were processed \n", lines, st.data_file.c_str());
    run.tell("%lu seconds elapsed. %lu records/second.\n", elapsed, rate);
    run.tell("%lu Errors in %s\n", (unsigned long)totals.errors, st.error_file.c_str());
    run.tell("%lu Warnings in %s\n", (unsigned long)totals.warnings, st.error_file.c_str());

    set_key(run, "Main", "NumberOfRecords", lines);
    set_key(run, "Main", "NumberOfErrors", totals.errors);
    set_key(run, "Main", "NumberOfWarnings", totals.warnings);
    info.set("Main", "Checksum", checksum);
    set_key(run, "Time", "SecondsElapsed", elapsed);
    set_key(run, "Time", "SecondsPerRecord", rate);
    for (int i = 0; i < argc; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "Arg%03u", unsigned(i));
        info.set("Args", key, argv[i] ? argv[i] : "");
    }
    set_key(run, "Args", "nArgs", (unsigned long)(unsigned)argc);
    // Recorded before the control file is touched, as the batch exit code
    // is recorded last.
    if (!st.batch_mode) info.save();

    unsigned advice = 0;
    std::string expected;
    if (st.update_control_file && !st.batch_mode) {
        if (safe_identifier(run.institution)) {
            advice = update_control_file(run, checksum, expected);
        } else {
            std::fprintf(run.con.err, "Control file not updated: institution identifier \"%s\" is not valid.\n",
                         run.institution);
        }
    }

    if (st.batch_mode) {
        // The exit code is the run's last word: everything before it is whole.
        check_console(run);
        info.set("Main", "ExitCode", totals.errors == 0 ? "1" : "0");
        info.save();
        return;
    }
    write_advice(run, advice, expected);
    check_console(run);
}

}  // namespace engine
