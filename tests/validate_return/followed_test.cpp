// The breaches formatted while the program runs must read exactly as those
// read back from its error file after the run, in every form.
#include <gtest/gtest.h>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "breach_lines.hpp"
#include "field_columns.hpp"
#include "output.hpp"
#include "reference_data.hpp"
#include "run_settled.hpp"
#include "side_removal.hpp"
#include "test_support.hpp"
#include "validate_file.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchDir;

const fs::path kData = VALIDATOR_DATA_DIR;

struct Written {
    std::string out;
    bool followed = false;
};

enum class Through { stream, file, pipe };

// What a descriptor is sent, read on a thread of its own: a pipe's reader
// keeps up only as it can.
class PipeReader {
public:
    PipeReader() {
        EXPECT_EQ(::pipe(ends_), 0);
        thread_ = std::thread([this] {
            char buf[4096];
            for (ssize_t n; (n = ::read(ends_[0], buf, sizeof buf)) > 0;) text_.append(buf, static_cast<std::size_t>(n));
        });
    }
    int fd() const { return ends_[1]; }
    std::string close_and_read() {
        ::close(ends_[1]);
        thread_.join();
        ::close(ends_[0]);
        return text_;
    }

private:
    int ends_[2] = {-1, -1};
    std::string text_;
    std::thread thread_;
};

// One file validated and written as the command line writes it, to a
// stream or through a descriptor.
Written validate(const fs::path& file, std::optional<vr::Format> follow, vr::Format form, Through through,
                 const fs::path& scratch) {
    vr::RunSetup setup;
    setup.contract_program = fs::path(CONTRACT_PROGRAM);
    setup.staff_program = fs::path(STAFF_PROGRAM);
    setup.refs = kData;
    setup.follow = follow;
    vr::Interrupt interrupt;
    vr::FileProgress progress;
    vr::FileResult r = vr::validate_file(file.string(), setup, {}, progress, interrupt);
    const vr::ReferenceData refs = vr::look_at_reference_data(kData);
    Written w;
    w.followed = r.followed.has_value();
    if (through == Through::stream) {
        std::ostringstream out;
        vr::ResultWriter writer(out, form, false, refs);
        writer.begin();
        writer.file(r);
        writer.end(1);
        w.out = out.str();
    } else {
        const fs::path path = scratch / "out.txt";
        std::optional<PipeReader> pipe;
        if (through == Through::pipe) pipe.emplace();
        const int fd = pipe ? ::dup(pipe->fd()) : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        {
            __gnu_cxx::stdio_filebuf<char> buf(fd, std::ios::out);
            std::ostream out(&buf);
            vr::ResultWriter writer(out, form, false, refs, fd);
            writer.begin();
            writer.file(r);
            writer.end(1);
        }
        w.out = pipe ? pipe->close_and_read() : testsupport::read_file(path);
    }
    interrupt.finished();
    return w;
}

std::string sample(const std::string& name) { return testsupport::read_file(kData / name); }

std::string with_crlf(std::string text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST(FollowedBreaches, ReadAsTheErrorFileReadAfterTheRun) {
    ScratchDir dir;
    const std::string contract = sample("contract-sample.csv");
    std::string quoted = contract;  // a breached value holding the separator
    quoted.replace(quoted.find(",X,08,"), 6, ",\"a,b\",08,");
    std::string odd = contract;  // bytes the programs refuse
    odd.replace(odd.find(",X,08,"), 6, ",\x01,08,");
    odd.replace(odd.find(",X,07,"), 6, ",\xE9,07,");
    std::string out_of_shape = contract;
    out_of_shape.insert(out_of_shape.find('\n') + 1, "93042,0011,A\n");
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "6000", "many.csv", "--breach-percent", "100", "--seed", "2"})
                  .status,
              0);
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "200", "clean.csv", "--seed", "2"}).status, 0);
    // Large enough for the program to start beside the pre-check, whose line starts the columns take.
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "12000", "beside.csv", "--breach-percent", "10", "--seed", "4"})
                  .status,
              0);
    struct Case {
        const char* name;
        std::string bytes;  // empty: written above
        bool followed;      // whether the breaches can be formatted while the program runs
    } cases[] = {
        {"contract.csv", contract, true},
        {"contract.asc", sample("contract-sample.asc"), true},
        {"staff.csv", sample("staff-sample.csv"), true},
        {"quoted.csv", quoted, true},
        {"many.csv", "", true},  // several stretches, formatted side by side
        {"clean.csv", "", true},
        {"beside.csv", "", true},
        {"crlf.csv", with_crlf(contract), true},  // the program reads a cleaned copy
        {"titled.csv", "RECID,INSTID,CAMPID,STAFFID\n" + contract, false},
        {"structure.csv", out_of_shape, false},
        {"odd-values.csv", odd, false},
    };
    for (const Case& c : cases) {
        if (!c.bytes.empty()) dir.write(c.name, c.bytes);
        for (vr::Format form : {vr::Format::text, vr::Format::json, vr::Format::csv}) {
            SCOPED_TRACE(std::string(c.name) + " in form " + std::to_string(static_cast<int>(form)));
            const Written before = validate(dir / c.name, std::nullopt, form, Through::stream, dir.path());
            const Written followed = validate(dir / c.name, form, form, Through::stream, dir.path());
            const Written through_fd = validate(dir / c.name, form, form, Through::file, dir.path());
            const Written through_pipe = validate(dir / c.name, form, form, Through::pipe, dir.path());
            EXPECT_FALSE(before.followed);
            EXPECT_EQ(followed.followed, c.followed);
            EXPECT_EQ(followed.out, before.out);
            EXPECT_EQ(through_fd.out, before.out);
            EXPECT_EQ(through_pipe.out, before.out);
            EXPECT_NE(before.out.find(c.name), std::string::npos);
        }
    }
}

// Figures as to_chars writes them, on each side of each change of width.
TEST(BreachLines, FiguresAsToCharsWritesThem) {
    std::vector<unsigned long long> figures = {0, ~0ull};
    for (unsigned long long p = 10; p <= 10000000000ull; p *= 10) figures.insert(figures.end(), {p - 1, p, p + 1});
    figures.insert(figures.end(), {12345678, 87654321, 100000000, 31594, 42});
    for (unsigned long long n : figures) {
        std::string out = "x";
        vr::append_number(out, n);
        EXPECT_EQ(out, "x" + std::to_string(n));
    }
}

// The columns of lines asked for with lines between them, which are passed
// without being made, against those of every line asked for in turn.
TEST(FieldColumns, LinesPassedCountAsLinesRead) {
    ScratchDir dir;
    std::string bytes = "a,b,c\n\nx,,y\r\n";
    bytes += "p,q," + std::string(300000, 'z') + "\n";  // more than a reader's block, and cut
    bytes += "1,22,333\n";
    for (int i = 6; i < 3000; ++i) bytes += "k," + std::to_string(i) + ",v\n";
    bytes += "end,of,file";  // the last line, without a line end
    dir.write("data.csv", bytes);
    const fs::path data = dir / "data.csv";
    const unsigned long last = 3000, past = last + 1;

    std::vector<std::pair<unsigned long, unsigned long>> each;  // columns of fields 2 and 3
    vr::FieldColumns in_turn(data, vr::Program::contract, vr::Layout::comma);
    for (unsigned long line = 1; line <= past; ++line) {
        const unsigned long second = in_turn.column(line, 2);
        each.push_back({second, in_turn.column(line, 3)});
    }
    EXPECT_EQ(each[0], std::make_pair(3ul, 5ul));
    EXPECT_EQ(each[2], std::make_pair(3ul, 4ul));
    EXPECT_EQ(each[last - 1], std::make_pair(5ul, 8ul));
    EXPECT_EQ(each[past - 1], std::make_pair(1ul, 1ul));

    const std::vector<std::vector<unsigned long>> asked = {
        {2, 4, 5}, {5}, {3, last}, {4, 1000, 1000, 2999}, {last - 1, past}, {past},
    };
    for (const std::vector<unsigned long>& lines : asked) {
        SCOPED_TRACE(testing::PrintToString(lines));
        vr::FieldColumns columns(data, vr::Program::contract, vr::Layout::comma);
        for (unsigned long line : lines) {
            const unsigned long second = columns.column(line, 2);
            EXPECT_EQ(std::make_pair(second, columns.column(line, 3)), each[line - 1]) << "line " << line;
        }
    }
}

// A field's start, looked for on its own, is where the starts of all of
// the line's fields put it, in lines whose commas fall on either side of
// the blocks and words they are looked for in, with quotes before, after
// and around them.
TEST(FieldColumns, AFieldsStartIsWhereAllTheStartsPutIt) {
    std::vector<std::string> lines = {"", ",", ",,", "a", "a,b", "a,b,", ",a,,b,,"};
    const std::string record =
        "93042,0011,0,6800092811254,C10,1,1,3,100.0,X,08,2,01,100.0,01,XXX,0043024,X,XX,XX,XXXX,19980301";
    for (std::size_t cut = 0; cut <= record.size(); cut += 3) lines.push_back(record.substr(0, cut));
    for (std::size_t at : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 40u}) {
        std::string quoted = record;
        quoted.insert(std::min(at, quoted.size()), "\"q,\"");
        lines.push_back(quoted);
        std::string open = record;
        open.insert(std::min(at, open.size()), "\"");  // never closed
        lines.push_back(open);
    }
    lines.push_back(std::string(40, ',') + "\"" + std::string(40, ','));
    lines.push_back("\xff,\x80\x7f,\t," + record);
    for (const std::string& line : lines) {
        std::vector<std::size_t> starts;
        vr::comma_starts(line, starts);
        for (unsigned field = 0; field <= starts.size() + 2; ++field) {
            const std::optional<std::size_t> all =
                field && field <= starts.size() ? std::optional<std::size_t>(starts[field - 1]) : std::nullopt;
            EXPECT_EQ(vr::comma_start(line, field), all) << "field " << field << " of " << line;
        }
    }
}

// A file's page, less the lines that carry the clock; with follow_text,
// its breaches written as text too, after the page or while it is written
// (beside), as the command line does.
std::string page_of(const fs::path& file, bool follow_page, const fs::path& page, bool& followed,
                    bool follow_text = false, std::string* text = nullptr, bool beside = false) {
    vr::RunSetup setup;
    setup.contract_program = fs::path(CONTRACT_PROGRAM);
    setup.staff_program = fs::path(STAFF_PROGRAM);
    setup.refs = kData;
    setup.follow_page = follow_page;
    setup.page_beside = beside;
    if (follow_text) setup.follow = vr::Format::text;
    vr::Interrupt interrupt;
    vr::FileProgress progress;
    const vr::FileResult r = vr::validate_file(file.string(), setup, {std::nullopt, page}, progress, interrupt);
    followed = r.page_followed;
    EXPECT_EQ(r.page_beside != nullptr, beside && r.page_followed && r.followed);
    if (text) {
        std::ostringstream out;
        const vr::ReferenceData refs = vr::look_at_reference_data(kData);
        vr::ResultWriter writer(out, vr::Format::text, false, refs);
        writer.begin();
        writer.file(r);
        writer.end(1);
        *text = out.str();
        // Once written, nothing of the run is read again: its spent files
        // are gone, or go with the page written beside.
        if (r.followed) {
            EXPECT_EQ(r.followed->spent.empty(), !r.page_followed || r.page_beside);
            for (const fs::path& f : r.followed->spent) EXPECT_FALSE(fs::exists(f)) << f;
        }
    }
    if (r.page_beside) {
        r.page_beside->wait();
        EXPECT_EQ(r.page_beside->failure, "");
    }
    interrupt.finished();
    std::istringstream in(testsupport::read_file(page));
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.find("id=\"dates\"") == std::string::npos && line.find("Seconds elapsed") == std::string::npos &&
            line.find("Records per second") == std::string::npos)
            kept += line + "\n";
    }
    return kept;
}

TEST(FollowedBreaches, PageAsTheErrorFileReadAfterTheRun) {
    ScratchDir dir;
    const std::string contract = sample("contract-sample.csv");
    std::string out_of_shape = contract;
    out_of_shape.insert(out_of_shape.find('\n') + 1, "93042,0011,A\n");
    std::string odd = contract;  // bytes the programs refuse
    odd.replace(odd.find(",X,08,"), 6, ",\x01,08,");
    // Over 10,000 breaches: the rows, then more than one data block.
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "9000", "many.csv", "--breach-percent", "100", "--seed", "3"})
                  .status,
              0);
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93041", "3000", "staff-many.csv", "--breach-percent", "30"}).status,
              0);
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "200", "clean.csv", "--seed", "2"}).status, 0);
    struct Case {
        const char* name;
        std::string bytes;  // empty: written above
        bool followed;      // whether the page's lines can be spooled while the program runs
    } cases[] = {
        {"contract.csv", contract, true},
        {"contract.asc", sample("contract-sample.asc"), true},
        {"staff.csv", sample("staff-sample.csv"), true},
        {"many.csv", "", true},
        {"staff-many.csv", "", false},  // named problems explain some lines' breaches
        {"clean.csv", "", true},
        {"crlf.csv", with_crlf(contract), true},
        {"titled.csv", "RECID,INSTID,CAMPID,STAFFID\n" + contract, false},
        {"structure.csv", out_of_shape, false},
        {"odd-values.csv", odd, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) dir.write(c.name, c.bytes);
        bool read_back = true, followed = false, both = false;
        std::string text_before, text_both;
        const std::string before = page_of(dir / c.name, false, dir / "before.html", read_back, false, &text_before);
        const std::string page = page_of(dir / c.name, true, dir / "page.html", followed);
        // The page's lines and the text's breaches followed in the same run,
        // the page written after the text or beside it.
        const std::string page_both = page_of(dir / c.name, true, dir / "both.html", both, true, &text_both);
        bool beside_followed = false;
        std::string text_beside;
        const std::string page_beside =
            page_of(dir / c.name, true, dir / "beside.html", beside_followed, true, &text_beside, true);
        EXPECT_FALSE(read_back);
        EXPECT_EQ(followed, c.followed);
        EXPECT_EQ(both, c.followed);
        EXPECT_EQ(beside_followed, c.followed);
        EXPECT_TRUE(page == before);
        EXPECT_TRUE(page_both == before);
        EXPECT_TRUE(page_beside == before);
        EXPECT_EQ(text_both, text_before);
        EXPECT_EQ(text_beside, text_before);
        EXPECT_NE(page.find(c.name), std::string::npos);
    }
}

// The verdict alone, with the error file removed early or with the run's
// folder; removed: whether it was early.
std::string verdict_of(const fs::path& file, bool remove_unread, vr::Format form, bool& removed,
                       const fs::path& program = CONTRACT_PROGRAM) {
    vr::RunSetup setup;
    setup.contract_program = program;
    setup.staff_program = fs::path(STAFF_PROGRAM);
    setup.refs = kData;
    setup.keep_breaches = false;
    setup.remove_unread = remove_unread;
    vr::Interrupt interrupt;
    vr::FileProgress progress;
    const vr::FileResult r = vr::validate_file(file.string(), setup, {}, progress, interrupt);
    removed = r.error_file_removed;
    std::ostringstream out;
    const vr::ReferenceData refs = vr::look_at_reference_data(kData);
    vr::ResultWriter writer(out, form, true, refs);
    writer.begin();
    writer.file(r);
    writer.end(1);
    interrupt.finished();
    return out.str();
}

// The contract program behind a script that notes each run in runs.log and
// starts it once the pre-check is surely over, so that its error file is
// written while nothing is to read it; then runs `after`.
fs::path noted_program(const ScratchDir& dir, const std::string& name, const std::string& before = "",
                       const std::string& after = "") {
    dir.write(name, "#!/bin/sh\necho run >> \"" + (dir / "runs.log").string() + "\"\nsleep 0.2\n" + before + "\n\"" +
                        CONTRACT_PROGRAM + "\" \"$@\"\nstatus=$?\n" + after + "\nexit $status\n");
    fs::permissions(dir / name, fs::perms::owner_all);
    return dir / name;
}

std::size_t runs_noted(const ScratchDir& dir) {
    const std::string log = dir.exists("runs.log") ? dir.read("runs.log") : "";
    fs::remove(dir / "runs.log");
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

TEST(UnreadErrorFile, VerdictAsWithTheFileKept) {
    ScratchDir dir;
    // Large enough for the program to run beside the pre-check, and for its
    // error file to be freed as it is written.
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "20000", "many.csv", "--breach-percent", "100", "--seed", "5"})
                  .status,
              0);
    const std::string many = dir.read("many.csv");
    const std::size_t middle = many.find('\n', many.size() / 2) + 1;
    std::string out_of_shape = many;
    out_of_shape.insert(middle, "93042,0011,A\n");
    std::string zeros = many;  // an institution's leading zeros dropped, which the check names
    zeros.replace(zeros.find("\n93042,0011,") + 7, 4, "11");
    std::string accented = many;  // a letter the programs call illegal
    accented.replace(accented.find("\n93042,0011,A,", middle) + 12, 1, "\xC3\xA9");
    std::string blank = many;
    blank.insert(middle, "\n");
    const fs::path noted = noted_program(dir, "noted");
    struct Case {
        const char* name;
        std::string bytes;  // empty: written above
        bool removed;
        std::size_t runs;
    } cases[] = {
        {"many.csv", "", true, 1},
        // A shape the check does not see as wrong: the information file asks
        // for the lines once they are freed, and the program runs again.
        {"structure.csv", out_of_shape, true, 2},
        // A blank line, which the check names: its error file is kept for
        // the information file, which asks for the lines.
        {"blank.csv", blank, false, 1},
        // A byte the check sees the programs refuse: the same.
        {"accented.csv", accented, false, 1},
        // A problem the check names that is no shape fault: the error file
        // goes once the information file is final.
        {"zeros.csv", zeros, true, 1},
        {"titled.csv", "RECID,INSTID,CAMPID,STAFFID\n" + many, false, 1},  // the titles' errors are read
        {"contract.csv", sample("contract-sample.csv"), false, 1},  // small: checked whole first, its files left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) dir.write(c.name, c.bytes);
        for (vr::Format form : {vr::Format::text, vr::Format::json}) {
            bool kept_removed = true, removed = false;
            const std::string kept = verdict_of(dir / c.name, false, form, kept_removed);
            const std::string verdict = verdict_of(dir / c.name, true, form, removed, noted);
            EXPECT_FALSE(kept_removed);
            EXPECT_EQ(removed, c.removed);
            EXPECT_EQ(runs_noted(dir), c.runs);
            EXPECT_EQ(verdict, kept);
            EXPECT_NE(verdict.find(c.name), std::string::npos);
        }
    }
}

// Whatever becomes of the program or its error file, the verdict is the one
// given with the file kept, and only the program's own file is freed.
TEST(UnreadErrorFile, VerdictAsWithTheFileKeptWhateverTheProgramDoes) {
    ScratchDir dir;
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "20000", "many.csv", "--breach-percent", "100", "--seed", "5"})
                  .status,
              0);
    const std::string elsewhere = (dir / "elsewhere.err").string();
    dir.write("elsewhere.err", "");
    struct Case {
        const char* name;
        std::string before, after;  // of the program's run
        bool freed;
    } cases[] = {
        {"fails", "", "exit 3", true},
        {"killed", "", "kill -9 $$", true},
        // A file of other names too: what it holds is left whole.
        {"linked", "ln \"" + elsewhere + "\" 93042.err", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path program = noted_program(dir, c.name, c.before, c.after);
        bool kept_removed = true, removed = false;
        const std::string kept = verdict_of(dir / "many.csv", false, vr::Format::text, kept_removed, program);
        const std::string whole = dir.exists("elsewhere.err") ? dir.read("elsewhere.err") : "";
        const std::string verdict = verdict_of(dir / "many.csv", true, vr::Format::text, removed, program);
        EXPECT_EQ(runs_noted(dir), 2u);
        EXPECT_EQ(removed, c.freed);
        EXPECT_EQ(verdict, kept);
        if (c.before.empty()) continue;
        EXPECT_GT(whole.size(), 1u << 20);
        EXPECT_TRUE(dir.read("elsewhere.err") == whole);
    }
}

// An information file that asks for the lines only after the error file
// was removed: the program runs again, and the verdict is the same.
TEST(UnreadErrorFile, ProgramRunsAgainWhenTheLinesAreWantedLate) {
    ScratchDir dir;
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "20000", "many.csv", "--breach-percent", "100", "--seed", "5"})
                  .status,
              0);
    std::string zeros = dir.read("many.csv");  // a problem the check names: removed once final
    zeros.replace(zeros.find("\n93042,0011,") + 7, 4, "11");
    dir.write("zeros.csv", zeros);
    const fs::path late = noted_program(dir, "late-flag", "", "sleep 0.2\nprintf '[Flags]\\nDataStructureError=1\\n' >> 93042.INF");
    for (const char* name : {"many.csv", "zeros.csv"}) {  // freed as written, removed once final
        SCOPED_TRACE(name);
        bool kept_removed = true, removed = false;
        const std::string kept = verdict_of(dir / name, false, vr::Format::json, kept_removed, late);
        runs_noted(dir);
        const std::string verdict = verdict_of(dir / name, true, vr::Format::json, removed, late);
        EXPECT_FALSE(kept_removed);
        EXPECT_TRUE(removed);
        EXPECT_EQ(runs_noted(dir), 2u);
        EXPECT_EQ(verdict, kept);
    }
}

// Pages freed behind a reader never reach what it has still to read, however
// far ahead of the freeing it is.
TEST(FollowedBreaches, PagesFreedBehindTheCopyLeaveTheRestWhole) {
    ScratchDir dir;
    const fs::path path = dir / "spool.0";
    std::string bytes(40 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
    dir.write("spool.0", bytes);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    {
        vr::FreedBehind behind({fd});
        std::string got(1 << 20, '\0');
        // Reads that end part way into a page, as the spool's segments do.
        for (std::uint64_t at = 0; at < bytes.size();) {
            const std::size_t want = std::min<std::uint64_t>(got.size() - 7, bytes.size() - at);
            ASSERT_EQ(::pread(fd, got.data(), want, static_cast<off_t>(at)), static_cast<ssize_t>(want));
            ASSERT_EQ(got.compare(0, want, bytes, at, want), 0) << at;
            at += want;
            behind.read_to(0, at);
            // Time for the freeing to catch up before the next read.
            if (at % (8 << 20) < want) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_EQ(fs::file_size(path), bytes.size());
    ::close(fd);
}

// The same for files read in turn, a stretch of each at a time, as the copy
// takes the spool's files: each is freed by one thread at a time, several side by side.
TEST(FollowedBreaches, PagesFreedBehindACopyOfSeveralFilesLeaveTheRestWhole) {
    ScratchDir dir;
    constexpr std::size_t kFiles = 5;
    std::vector<std::string> bytes(kFiles);
    std::vector<int> fds;
    for (std::size_t f = 0; f < kFiles; ++f) {
        bytes[f].resize((6 << 20) + f * 4099);
        for (std::size_t i = 0; i < bytes[f].size(); ++i) bytes[f][i] = static_cast<char>('a' + (i + f) % 23);
        const std::string name = "spool." + std::to_string(f);
        dir.write(name, bytes[f]);
        fds.push_back(::open((dir / name).c_str(), O_RDWR));
        ASSERT_GE(fds.back(), 0);
    }
    {
        vr::FreedBehind behind(fds);
        std::vector<std::uint64_t> at(kFiles, 0);
        std::string got(300007, '\0');
        for (bool more = true; more;) {
            more = false;
            for (std::size_t f = 0; f < kFiles; ++f) {
                const std::size_t want = std::min<std::uint64_t>(got.size(), bytes[f].size() - at[f]);
                if (want == 0) continue;
                more = true;
                ASSERT_EQ(::pread(fds[f], got.data(), want, static_cast<off_t>(at[f])), static_cast<ssize_t>(want));
                ASSERT_EQ(got.compare(0, want, bytes[f], at[f], want), 0) << f << " at " << at[f];
                at[f] += want;
                behind.read_to(f, at[f]);
            }
        }
    }
    for (std::size_t f = 0; f < kFiles; ++f) {
        EXPECT_EQ(fs::file_size(dir / ("spool." + std::to_string(f))), bytes[f].size());
        ::close(fds[f]);
    }
}

// A page that cannot be written says why, whether written beside the
// breaches or before them.
TEST(FollowedBreaches, APageWrittenBesideFailsAsOneWrittenFirst) {
    ScratchDir dir;
    dir.write("contract.csv", sample("contract-sample.csv"));
    std::string why[2];
    for (const bool beside : {false, true}) {
        vr::RunSetup setup;
        setup.contract_program = fs::path(CONTRACT_PROGRAM);
        setup.staff_program = fs::path(STAFF_PROGRAM);
        setup.refs = kData;
        setup.follow = vr::Format::text;
        setup.page_beside = beside;
        vr::Interrupt interrupt;
        vr::FileProgress progress;
        const vr::FileResult r = vr::validate_file((dir / "contract.csv").string(), setup,
                                                   {std::nullopt, dir / "no-folder" / "page.html"}, progress, interrupt);
        ASSERT_EQ(r.page_beside != nullptr, beside);
        if (beside) {
            EXPECT_TRUE(r.output_failures.empty());
            r.page_beside->wait();
            why[1] = r.page_beside->failure;
        } else {
            ASSERT_EQ(r.output_failures.size(), 1u);
            why[0] = r.output_failures.front();
        }
        interrupt.finished();
    }
    EXPECT_EQ(why[1], why[0]);
    EXPECT_EQ(why[0].rfind("--html: ", 0), 0u);
}

// Breaches formatted for one form are not written in another.
TEST(FollowedBreaches, OnlyForTheFormTheyWereMadeFor) {
    ScratchDir dir;
    dir.write("contract.csv", sample("contract-sample.csv"));
    const Written text = validate(dir / "contract.csv", std::nullopt, vr::Format::text, Through::stream, dir.path());
    const Written other = validate(dir / "contract.csv", vr::Format::csv, vr::Format::text, Through::stream, dir.path());
    EXPECT_TRUE(other.followed);
    EXPECT_EQ(other.out, text.out);
}

// The folder is watched only once it is worth it: what is written before
// is not seen unless the file is looked at meanwhile; what is written
// after is seen.
TEST(RunSettled, WatchesOnlyOnceWorthIt) {
    using namespace std::chrono_literals;
    for (const bool look : {false, true}) {
        SCOPED_TRACE(look ? "looked at" : "watched alone");
        ScratchDir dir;
        std::atomic<bool> worth{false};
        std::atomic<int> seen{0};
        vr::RunSettled settled(
            dir.path(), "93042.INF", [&](std::function<void()>&) { return ++seen, false; },
            [&] { return worth.load(); }, look);
        dir.write("93042.INF", "before");
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(seen.load() > 0, look);
        const int before = seen;
        worth = true;
        for (auto end = std::chrono::steady_clock::now() + 10s;
             seen == before && std::chrono::steady_clock::now() < end;) {
            dir.write("93042.INF", "after");
            std::this_thread::sleep_for(2ms);
        }
        settled.finish();
        EXPECT_GT(seen.load(), before);
    }
}

}  // namespace
