// Command-line switches into RunSettings, and the usage text.
#include "driver/settings.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "char_class.hpp"
#include "driver/failures.hpp"
#include "output/breach_lines.hpp"

namespace engine {

namespace {

// Upper limit for --threads=N, which also bounds the digit loop in long_switch so that its sum
// cannot overflow.
constexpr uint32_t kMaxThreads = 1024;

// Reads one argument list into settings; a bad switch is reported as it is
// met, silently once batch mode is on.
class Parser {
public:
    explicit Parser(const RecordDef& def) : def_(def) {
        // One flag per field of the record, sized up front because name_field writes by index once
        // it has checked the range.
        set_.named_fields.assign(def.field_count, false);
    }

    // Takes one argument at a time, in command-line order. Anything without a leading dash is the
    // data file; a second one ends parsing with that second name as the failure's text.
    void take(const char* arg) {
        if (arg[0] != '-') {
            if (!set_.data_file.empty()) fail(FailureKind::too_many_inputs, arg);
            set_.data_file = arg;
            return;
        }
        // "-" alone has NUL as its second character: unrecognised.
        if (arg[1] == '\0') bad_switch(arg);
        // Double-dash arguments leave here, so apply_switch never meets '-' as the switch letter.
        if (arg[1] == '-') return long_switch(arg);
        apply_switch(arg);
    }

    RunSettings& settings() { return set_; }

private:
    // Throws a copy of the settings as they stand at this argument. Order therefore matters: a bad
    // switch after -f is reported as a batch run's failure, one before it is not.
    [[noreturn]] void fail(FailureKind kind, const char* text) { throw BadCommandLine{set_, Failure{kind, text}}; }

    [[noreturn]] void bad_switch(const char* arg) { fail(FailureKind::unknown_switch, arg); }

    // Unsigned settings take the value modulo 2^32 (-e-1 is the largest limit).
    static uint32_t read_unsigned(const char* p) { return static_cast<uint32_t>(read_int(p)); }

    // -g1 to -g4 name the institution's country; -g5 and -g6 choose the
    // variants: a dump of the -g5 fields only, the -g6 error file.
    void country_or_variant_switch(const char* arg) {
        // Only the third character counts, so -g12 acts as -g1, and a bare -g has NUL here and is
        // refused. The country flags add up: -g1 -g2 sets both.
        switch (arg[2]) {
            case '1':
                set_.england = true;
                break;
            case '2':
                set_.scotland = true;
                break;
            case '3':
                set_.wales = true;
                break;
            case '4':
                set_.northern_ireland = true;
                break;
            case '5':
                set_.dump_g5_fields_only = true;
                break;
            case '6':
                set_.use_g6_error_file = true;
                break;
            default:
                bad_switch(arg);
        }
    }

    // c, t, f in either case.
    template <typename Format>
    Format format_variant(const char* arg) {
        // A switch without its letter, such as a bare -t, has NUL here and falls to the default.
        switch (lower_char(arg[2])) {
            case 'c':
                return Format::comma;
            case 't':
                return Format::tab;
            case 'f':
                return Format::fixed;
            default:
                bad_switch(arg);
        }
    }

    void name_field(const char* arg) {
        uint32_t n = read_unsigned(arg + 2);
        // Fields are numbered from 1 on the command line and from 0 in the flags, so -i3 sets
        // named_fields[2]. A negative number has wrapped to a huge one by now (-1 becomes
        // 4294967295), so the upper bound refuses it.
        if (n < 1 || n > def_.field_count) {
            char number[16];
            // The failure shows the number as it was read, after any wrapping, not the text typed.
            // Ten digits and the NUL fit in 16 bytes.
            std::snprintf(number, sizeof number, "%u", n);
            fail(FailureKind::field_out_of_range, number);
        }
        set_.named_fields[n - 1] = true;
    }

    void ignore_rule(const char* arg) {
        // Checked before the push, so the list never grows past kMaxIgnoredRules. A rule given
        // twice takes two places.
        if (set_.ignored_rules.size() >= kMaxIgnoredRules) fail(FailureKind::too_many_ignored_rules, "");
        set_.ignored_rules.push_back(read_int(arg + 2));
    }

    // The long switches: --threads=N only.
    void long_switch(const char* arg) {
        static constexpr char kThreads[] = "--threads=";
        // The size less one leaves out the terminating NUL, so only the prefix is compared and the
        // digits may follow.
        if (std::strncmp(arg, kThreads, sizeof kThreads - 1) != 0) bad_switch(arg);
        const char* value = arg + sizeof kThreads - 1;
        uint32_t n = 0;
        const char* p = value;
        // Stops at the first non-digit or as soon as n passes 1024, so n never exceeds 10249. For
        // 99999 it goes 9, 99, 999, 9999 and stops there, with a digit still unread.
        for (; is_digit_char(*p) && n <= kMaxThreads; ++p) n = n * 10 + static_cast<uint32_t>(*p - '0');
        // The tests catch, in turn, no digits at all, text after the number such as 8x, zero, and
        // a count over the limit.
        if (p == value || *p != '\0' || n < 1 || n > kMaxThreads)
            fail(FailureKind::bad_thread_count, arg);
        set_.threads = n;
    }

    void apply_switch(const char* arg) {
        RunSettings& set = set_;
        const char* value = arg + 2;  // only read for switches whose second character exists
        // Letters work in either case. A switch given again overwrites the earlier value, except
        // -i, -j and the -g flags, which accumulate.
        switch (lower_char(arg[1])) {
            case 'a':
                set.alloc_block = read_unsigned(value);
                break;
            case 'b':
                set.wait_for_key = true;
                break;
            case 'c':
                set.update_control_file = true;
                break;
            case 'd':
                set.debug_level = read_int(value);
                break;
            case 'e':
                set.max_errors = read_unsigned(value);
                // One number limits both counts: -e50 stops at 50 for errors and for warnings
                // alike.
                set.max_warnings = set.max_errors;
                break;
            case 'f':
                set.batch_mode = true;
                set.batch_number = read_unsigned(value);
                break;
            case 'g':
            case 'l':
                country_or_variant_switch(arg);
                break;
            case 'h':
                set.database_format = true;
                break;
            case 'i':
                name_field(arg);
                break;
            case 'j':
                ignore_rule(arg);
                break;
            case 'n':
                set.only_named_fields = true;
                break;
            case 'o':
                set.output_file = value;
                break;
            case 'p':
                set.reference_dir = value;
                break;
            case 'q':
                set.quiet = true;
                break;
            case 'r':
                set.raw_output = true;
                break;
            // Accepted without effect; without this case -s would reach the default and end the
            // run.
            case 's':
                break;
            case 't':
                set.input_format = format_variant<InputFormat>(arg);
                break;
            case 'u':
                set.output_format = format_variant<OutputFormat>(arg);
                break;
            case 'v':
                set.verbose = true;
                break;
            case 'w':
                set.warning_level = read_int(value);
                break;
            case 'x':
                set.explain = true;
                break;
            case 'y':
                set.allow_structure_errors = true;
                break;
            case 'z':
                set.skip_validation = true;
                break;
            default:
                bad_switch(arg);
        }
    }

    const RecordDef& def_;
    RunSettings set_;
};

}  // namespace

// Runs once, after the last argument, so the result does not depend on the order of the switches.
// The batch block has to stay last: with -f -uc the comma block clears raw_output and explain,
// then batch mode turns both on again and changes the layout to fixed. The other way round, batch
// runs would lose their explained raw lines.
void apply_implications(const RecordDef& def, RunSettings& set) {
    set.error_file = def.error_file ? def.error_file : "";
    // -g6 takes effect only when the record definition names such a file; otherwise the ordinary
    // error file stays.
    if (set.use_g6_error_file && def.g6_error_file) set.error_file = def.g6_error_file;

    // The comma and fixed layouts carry their own text and no extra columns.
    if (set.output_format == OutputFormat::comma || set.output_format == OutputFormat::fixed) {
        set.database_format = false;
        set.explain = false;
        set.raw_output = false;
        set.verbose = false;
    }

    // Batch mode serves a program, not a person: no console text, no
    // waiting, the explained raw lines and the fixed layout, and -h as given.
    if (set.batch_mode) {
        set.verbose = false;
        set.raw_output = true;
        set.explain = true;
        set.update_control_file = false;
        set.wait_for_key = false;
        set.skip_validation = false;
        set.debug_level = 0;
        set.quiet = true;
        set.allow_structure_errors = false;
        set.output_format = OutputFormat::fixed;
    }
}

RunSettings parse_command_line(const RecordDef& def, int argc, char** argv, const Console& con,
                               const std::string& program_name) {
    // show_usage throws RunEnd, so the parser is never built for an empty command line.
    if (argc < 2) show_usage(def, con, program_name);
    Parser parser(def);
    for (int i = 1; i < argc; ++i)
        if (argv[i]) parser.take(argv[i]);
    // Reached only when every argument was accepted. The settings inside a BadCommandLine have had
    // no implications applied: after -f and then a bad switch, batch_mode is set but quiet is not.
    apply_implications(def, parser.settings());
    return parser.settings();
}

void read_settings(Run& run, int argc, char** argv) {
    try {
        // Set before parsing, because the usage text is given this name.
        if (argc > 0 && argv[0]) run.program_name = argv[0];
        run.shared.settings = parse_command_line(run.shared.def, argc, argv, run.con, run.program_name);
    } catch (const BadCommandLine& bad) {
        // The settings read so far decide how the failure is reported.
        run.shared.settings = bad.settings;
        report_failure(run, bad.failure);
    } catch (const std::bad_alloc&) {
        // The mode is not known yet; the command line tells it.
        throw RunEnd{out_of_memory_before_run(run.con, argc, argv)};
    }
    // Needs the final settings, since the implications may have changed the output format.
    run.shared.sink = choose_error_sink(run.settings());
}

void write_banner(const RecordDef& def, FILE* err, const char* program_name) {
    if (program_name) {
        std::fputs("TELO Record Validation Program\n", err);
        std::fprintf(err, "%s.\n", program_name);
    } else {
        std::fputs("TELO Record Validation Program. \n", err);
    }
    std::fprintf(err, "Validation Rules Version %s\n", def.rules_version);
    std::fprintf(err, "Date written: %s\n", def.date_written);
}

void show_usage(const RecordDef& def, const Console& con, const std::string& program_name) {
    FILE* err = con.err;
    write_banner(def, err, nullptr);
    std::fprintf(err, "Usage: %s <filename> [switches]\n\n", program_name.c_str());
    std::fputs(
        "Switches are:\n"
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
    // Flushed before the throw, so the text is out however the run is then ended.
    std::fflush(err);
    throw RunEnd{-1};
}

}  // namespace engine
