// Command-line switches into RunSettings, and the usage text.
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "run_state.hpp"

namespace engine {

namespace {

// Decimal with optional leading white space and sign, stopping at the first
// non-digit; empty or non-numeric reads as 0. Out-of-range values saturate
// at the 32-bit signed limits, so huge inputs are well defined. Unsigned
// settings take the result modulo 2^32 (-e-1 is the largest limit).
int32_t read_number(const char* p) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The value is built positive in 64 bits and the sign is put on last. Just one sign is taken:
    // "+-5" stops at the '-' and reads as 0.
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    // One past INT32_MAX, which is the magnitude of INT32_MIN: "-2147483648" comes out exact,
    // while the same digits without the sign are cut to 2147483647.
    constexpr int64_t kCap = int64_t{INT32_MAX} + 1;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Capping after each digit keeps the next multiplication by ten far inside 64 bits,
        // however many digits follow.
        if (value > kCap) value = kCap;
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

// The cast comes first because std::tolower is undefined for negative char values other than EOF.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Messages of a bad command line are silent once batch mode is on.
void complain(const char* format, const char* text) {
    RunState& s = state();
    // Arguments are applied in order, so a bad switch placed before -f is still reported and one
    // placed after it is not.
    if (s.settings.batch_mode) return;
    std::fprintf(s.con_err, format, text);
}

// Callers rely on this not returning: format_variant has no value to give after its default case.
[[noreturn]] void bad_switch(const char* arg) {
    complain("Unknown command line switch: %s\n", arg);
    internal_error(IERR_SWITCH);
}

void country_switch(const char* arg) {
    RunSettings& set = state().settings;
    // Just the one character after the letter counts, so "-g12" sets England alone, and a bare
    // "-g" finds the terminator and is refused. Repeated switches add up, as no flag is cleared
    // here.
    switch (arg[2]) {
        case '1': set.england = 1; break;
        case '2': set.scotland = 1; break;
        case '3': set.wales = 1; break;
        case '4': set.northern_ireland = 1; break;
        case '5': set.g5 = 1; break;
        case '6': {
            set.g6 = 1;
            std::string& name = state().error_file;
            // Changes the third character of the error file's name in place, "abcdef" to "ab1def".
            // The name must be set before the switches are parsed, and one of two characters or
            // fewer stays as it is.
            if (name.size() > 2) name[2] = '1';
            break;
        }
        default: bad_switch(arg);
    }
}

// c, t, f in either case: 1, 2, 3.
int32_t format_variant(const char* arg) {
    // Text after the variant letter is not looked at: "-tcsv" gives 1, as "-tc" does.
    switch (lower(arg[2])) {
        case 'c': return 1;
        case 't': return 2;
        case 'f': return 3;
        default: bad_switch(arg);
    }
}

void ignore_field(const char* arg) {
    RunState& s = state();
    // A negative number wraps to a huge unsigned one, so the upper bound below refuses "-i-1" as
    // well, and a bare "-i" reads as 0 and fails the lower bound.
    uint32_t n = static_cast<uint32_t>(read_number(arg + 2));
    if (n < 1 || n > s.fields.size()) {
        if (!s.settings.batch_mode) std::fprintf(s.con_err, "Field number out of range %u\n", n);
        internal_error(IERR_SWITCH);
    }
    // Fields are numbered from 1 on the command line and from 0 in the vector.
    s.fields[n - 1].ignore = 1;
}

void ignore_rule(const char* arg) {
    RunSettings& set = state().settings;
    // Tested before the write, so the count can reach kMaxIgnoredRules but the index stays below
    // it. A rule given twice takes two places.
    if (set.ignore_count >= kMaxIgnoredRules) {
        complain("%s", "Too many rules to ignore.");
        internal_error(IERR_SWITCH);
    }
    set.ignore_rules[set.ignore_count++] = read_number(arg + 2);
}

void apply_switch(const char* arg) {
    RunSettings& set = state().settings;
    const char* value = arg + 2;  // only read for switches whose second character exists
    switch (lower(arg[1])) {
        // The letter is matched in either case. The caller has ruled out a lone "-", so value
        // points at worst to the terminator, which reads as 0 or as empty text.
        case 'a': set.alloc_block = static_cast<uint32_t>(read_number(value)); break;
        case 'b': set.wait_for_key = 1; break;
        case 'c': set.update_control_file = 1; break;
        case 'd': set.debug_level = read_number(value); break;
        case 'e':
            set.max_errors = static_cast<uint32_t>(read_number(value));
            // One switch sets both limits: "-e50" allows 50 errors and 50 warnings.
            set.max_warnings = set.max_errors;
            break;
        case 'f':
            // Silences complaints about the arguments that follow, so it must be set here and not
            // after the loop.
            set.batch_mode = 1;
            set.batch_number = static_cast<uint32_t>(read_number(value));
            break;
        case 'g':
        case 'l': country_switch(arg); break;
        case 'h': set.database_format = 1; break;
        case 'i': ignore_field(arg); break;
        case 'j': ignore_rule(arg); break;
        // Stored apart from the marks that -i makes, so the two switches may come in either order.
        case 'n': set.only_listed_fields = 1; break;
        case 'o': set.output_file = value; break;
        case 'p': set.reference_dir = value; break;
        case 'q': set.quiet = 1; break;
        case 'r': set.raw_output = 1; break;
        // Accepted with no effect, where an unlisted letter would end the run.
        case 's': break;
        case 't': set.input_format = format_variant(arg); break;
        case 'u': set.output_format = format_variant(arg); break;
        case 'v': set.verbose = 1; break;
        case 'w': set.warning_level = read_number(value); break;
        case 'x': set.explain = 1; break;
        case 'y': set.allow_structure_errors = 1; break;
        case 'z': set.skip_validation = 1; break;
        default: bad_switch(arg);
    }
}

}  // namespace

void parse_command_line(int argc, char** argv) {
    RunState& s = state();
    // Set before the usage text can be shown, since that prints it. A name already there is kept.
    if (s.program_name.empty() && argc > 0 && argv[0]) s.program_name = argv[0];
    // show_usage leaves by throwing, so the code below has at least one argument to look at.
    if (argc < 2) show_usage();

    RunSettings& set = s.settings;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        if (arg[0] != '-') {
            // A non-empty name is what marks a file as already given. An empty argument also lands
            // here, but it leaves the name empty and a later file is still accepted.
            if (!set.data_file.empty()) {
                complain("Too many input files: %s\n", arg);
                internal_error(IERR_MINPUT);
            }
            set.data_file = arg;
            continue;
        }
        // "-" alone has NUL as its second character: unrecognised.
        if (arg[1] == '\0') bad_switch(arg);
        apply_switch(arg);
    }

    // The comma and fixed layouts carry their own text and no extra columns.
    if (set.output_format == 1 || set.output_format == 3) {
        // Cleared after the loop so that order does not matter: "-x -uc" and "-uc -x" both end
        // with explain at 0.
        set.database_format = 0;
        set.explain = 0;
        set.raw_output = 0;
        set.verbose = 0;
    }
}

void show_usage() {
    RunState& s = state();
    FILE* err = s.con_err;
    const RecordDef* def = s.def;
    std::fputs("TELO Record Validation Program. \n", err);
    // The record definition may be null, and the version and date are then printed as blanks.
    std::fprintf(err, "Validation Rules Version %s\n", def ? def->rules_version : "");
    std::fprintf(err, "Date written: %s\n", def ? def->date_written : "");
    std::fprintf(err, "Usage: %s <filename> [switches]\n\n", s.program_name.c_str());
    std::fputs("Switches are:\n"
               "\t-b\tWait for keypress before exiting\n"
               "\t-e<n>\tMaximum number of errors (Default 1000)\n"
               "\t-g<n>\tCountry of Institution : England(g1), Scotland(g2),\n\t\t Wales(g3), N.Ireland(g4)\n"
               "\t-i<nnn>\tDon't validate field <nnn>\n"
               "\t-j<nnn>\tIgnore rule <nnn>\n"
               "\t-n\tIgnore all fields EXCEPT those given by -i\n"
               "\t-p<dir>\tlook for subjcode,postcode in <dir>\n"
               "\t-q\tQuiet mode\n"
               "\t-h\tError report in database input format\n"
               "\t-r\tRaw Output\n"
               "\t-tc\tInput is comma separated\n"
               "\t-tf\tInput is fixed length\n"
               "\t-uc\tOutput in comma separated format, including full English text\n"
               "\t-uf\tOutput in fixed length format, including full English text\n"
               "\t-v\tVerbose Output\n"
               "\t-w<nn>\tSet warning level (-w0) to include warnings in error file\n"
               "\t-x\tExplain Errors (Wide Output)\n"
               "\t-y\tAllows Data Structure Errors in data\n",
               err);
    std::fflush(err);
    // Unwinds to whoever runs the program instead of exiting the process, so this function does
    // not return.
    throw RunEnd{-1};
}

}  // namespace engine
