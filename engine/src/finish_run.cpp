// End of run: console summary, statistics keys, control-file update and the
// advice about what the control file still lacks.
#include <cctype>
#include <cstring>
#include <string>

#include "run_state.hpp"

namespace engine {
namespace {

// One bit for each piece of advice, joined with |: a missing email and fax together give 10.
enum Advice : unsigned {
    kNoName = 1,
    kNoEmail = 2,
    kNoTelephone = 4,
    kNoFax = 8,
    kWrongDataName = 16,
};

// Every value goes through the message buffer, as the other keys do.
void set_key(const char* section, const char* key, const std::string& path, const char* format,
             unsigned long value) {
    RunState& s = state();
    // The text stays in s.message after the call, and update_control_file prints it from there.
    std::snprintf(s.message, sizeof s.message, format, value);
    info_set(section, key, s.message, path);
}

// The identifier names a file, so only letters and digits may reach it.
bool safe_identifier(const char* id) {
    // isalnum is defined only for unsigned char values and EOF, hence the cast for bytes above
    // 127.
    for (const char* p = id; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p))) return false;
    return true;
}

bool same_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter string, so both must end here: "ab" against "abc"
    // compares the terminator with 'c' and is false.
    return *a == *b;
}

const char* base_name(const std::string& path) {
    // Either kind of slash ends a directory, so "in/a\b.csv" gives "b.csv", and a name with
    // neither is returned whole. The result points into path and is good only while that string is
    // unchanged.
    size_t cut = path.find_last_of("/\\");
    return path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

// Fills in the contact key when it is empty; true when it was.
bool fill_contact(const char* key, const char* echo, const std::string& path) {
    // An absent key and an empty one both read as empty. Setting it to "" puts a blank line for
    // the key in the file, ready to be filled in by hand.
    if (!info_get("Contact", key, path).empty()) return false;
    info_set("Contact", key, "", path);
    std::fprintf(state().con_out, echo, "");
    return true;
}

// Sets the keys one at a time, echoing most of them to the console, and returns the advice bits,
// with the proper data file name in expected. Each info_set reads and rewrites the whole file, so
// a failure part way leaves the keys set before it in place. The institution becomes part of a
// file name, so it must have passed safe_identifier first.
unsigned update_control_file(const char* checksum, std::string& expected) {
    RunState& s = state();
    const RecordDef& def = *s.def;
    FILE* out = s.con_out;
    char path[64];
    // The institution is at most four characters; the precision says so to the compiler.
    std::snprintf(path, sizeof path, "%.4s_%03u.ctl", s.institution, def.record_number);
    // A copy, because path is used again below for the data file's name.
    const std::string control = path;

    info_set("Institution", "TELOID", s.institution, control);
    info_set("Data", "RecordType", def.record_code, control);
    const char* format = s.settings.input_format == 1 ? "csv" : s.settings.input_format == 2 ? "tsv" : "asc";
    std::fprintf(out, "\nUpdating Control File %s...\n", path);
    info_set("Data", "Format", format, control);
    std::fprintf(out, "    Format=%s\n", format);
    set_key("Control", "NumberOfRecords", control, "%lu", s.line_number);
    // s.message still holds the count that set_key has just formatted.
    std::fprintf(out, "    NumberOfRecords=%s\n", s.message);
    info_set("Control", "Checksum", checksum, control);
    std::fprintf(out, "    Checksum=%s\n", checksum);
    info_set("Control", "AutoControl", "True", control);
    // Set only when empty, so a transaction already entered in the control file is kept.
    if (info_get("Control", "Transaction", control).empty()) {
        info_set("Control", "Transaction", "Create", control);
        std::fprintf(out, "    Transaction=%s\n", "Create");
    }

    unsigned advice = 0;
    if (fill_contact("Name", "    Name=%s\n", control)) advice |= kNoName;
    if (fill_contact("Email", "    Email=%s\n", control)) advice |= kNoEmail;
    if (fill_contact("Telephone", "    Telephone=%s\n", control)) advice |= kNoTelephone;
    if (fill_contact("Fax", "    Fax=%s\n", control)) advice |= kNoFax;

    std::snprintf(path, sizeof path, "%.4s_%03u.%s", s.institution, def.record_number,
                  s.settings.input_format == 1 ? "csv" : "asc");
    expected = path;
    // Directories and letter case do not count: "in/abcd_007.CSV" matches "ABCD_007.csv".
    if (!same_ignoring_case(base_name(s.settings.data_file), path)) advice |= kWrongDataName;
    return advice;
}

void write_advice(unsigned advice, const std::string& expected) {
    FILE* out = state().con_out;
    if (advice) std::fprintf(out, "\nNote - the following action(s) need to be taken.\n");
    if (advice & kNoName) std::fprintf(out, "    Edit the control file to include a Contact Name.\n");
    if (advice & kNoTelephone) std::fprintf(out, "    Edit the control file to include a Contact Telephone #.\n");
    // Either one is enough as a contact, so this is printed only when both are empty.
    if ((advice & kNoEmail) && (advice & kNoFax))
        std::fprintf(out, "    Edit the control file to include either a Contact Email or Fax #.\n");
    if (advice & kWrongDataName)
        std::fprintf(out, "    The Data File should be called %s.\n", expected.c_str());
}

}  // namespace

// Runs once the counts, checksum and end time in the run state are final. The console summary
// comes first, then the statistics and arguments go to the information file, then the control file
// is updated if asked for. A batch run prints no summary, leaves the control file alone and ends
// by recording its exit code instead of giving advice.
void finish_run(char** argv, int argc) {
    RunState& s = state();
    const RunSettings& st = s.settings;
    const std::string& info = s.info_file;
    unsigned long lines = s.line_number;
    unsigned long elapsed = (unsigned long)(s.end_time - s.start_time);
    // A run shorter than one second would divide by zero, so its line count is the rate. 1000
    // lines in 3 seconds give 333.
    unsigned long rate = elapsed ? lines / elapsed : lines;
    // Bytes above 127 only reach the checksum under -y; they print sign-extended.
    char checksum[16];
    // The low byte is taken as signed and widened: 65 prints as 65, but 200 becomes -56 and prints
    // as 4294967240. Ten digits at most, so the buffer is large enough.
    std::snprintf(checksum, sizeof checksum, "%u", (uint32_t)(int32_t)(int8_t)s.checksum);

    if (!st.batch_mode) {
        std::fprintf(s.con_out, "\n\nComplete. %lu lines from %s were processed \n", lines, st.data_file.c_str());
        std::fprintf(s.con_out, "%lu seconds elapsed. %lu records/second.\n", elapsed, rate);
        std::fprintf(s.con_out, "%lu Errors in %s\n", (unsigned long)s.error_count, s.error_file.c_str());
        std::fprintf(s.con_out, "%lu Warnings in %s\n", (unsigned long)s.warning_count, s.error_file.c_str());
    }

    set_key("Main", "NumberOfRecords", info, "%lu", lines);
    set_key("Main", "NumberOfErrors", info, "%lu", s.error_count);
    set_key("Main", "NumberOfWarnings", info, "%lu", s.warning_count);
    std::snprintf(s.message, sizeof s.message, "%s", checksum);
    info_set("Main", "Checksum", s.message, info);
    set_key("Time", "SecondsElapsed", info, "%lu", elapsed);
    set_key("Time", "SecondsPerRecord", info, "%lu", rate);
    // The words are numbered from the program name, Arg000, and a null pointer is recorded as an
    // empty value.
    for (int i = 0; i < argc; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "Arg%03u", unsigned(i));
        // Taken whole: the message buffer would cut a very long word.
        info_set("Args", key, argv[i] ? argv[i] : "", info);
    }
    set_key("Args", "nArgs", info, "%lu", (unsigned long)(unsigned)argc);

    unsigned advice = 0;
    std::string expected;
    if (st.update_control_file && !st.batch_mode) {
        // A refused identifier skips only the control file. Advice then stays 0, so write_advice
        // prints nothing.
        if (safe_identifier(s.institution)) {
            advice = update_control_file(checksum, expected);
        } else {
            std::fprintf(s.con_err, "Control file not updated: institution identifier \"%s\" is not valid.\n",
                         s.institution);
        }
    }

    if (st.batch_mode) {
        // A run without errors records "1" and one with errors "0"; warnings make no difference.
        info_set("Main", "ExitCode", s.error_count == 0 ? "1" : "0", info);
        return;
    }
    write_advice(advice, expected);
}

}  // namespace engine
