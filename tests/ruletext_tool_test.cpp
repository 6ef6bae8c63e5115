// The rule-text tool: compiling a text source and listing a binary file.
#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

#ifdef RULETEXT_PROGRAM
namespace {

using testsupport::ScratchDir;

// Most significant byte first: 31546 is 0x7B3A and becomes 00 00 7B 3A.
std::string big_endian(uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// Fills up to 32 bytes with NULs. A longer text would be cut without notice, so callers pass at
// most 32 characters.
std::string padded(std::string text) {
    text.resize(32, '\0');
    return text;
}

// Puts the program's own name in front as argv[0], so an empty list still runs the tool, just
// without a command.
testsupport::RunResult ruletext(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "ruletext");
    return dir.run(RULETEXT_PROGRAM, args);
}

// Comment lines and empty lines are skipped, and CRLF, LF and a missing last line end are
// accepted. One blank separates number and text and the rest belongs to the text, so "7  leading"
// keeps one leading blank and "8 " is a rule with an empty text.
TEST(RuletextTool, CompilesAndListsBack) {
    ScratchDir dir;
    const std::string k32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    dir.write("src.txt", "# comment line\n\n31546 Invalid institution\r\n4294967295 " + k32 +
                             "\n7  leading and trailing blanks  \n8 \n9 last line without line end");
    auto made = ruletext(dir, {"compile", "src.txt", "out.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    // Five rules make 4 + 5*4 + 5*32 = 184 bytes, in source order and not sorted by number.
    EXPECT_EQ(dir.read("out.bin"), big_endian(5) + big_endian(31546) + big_endian(4294967295u) + big_endian(7) +
                                       big_endian(8) + big_endian(9) + padded("Invalid institution") + k32 +
                                       padded(" leading and trailing blanks  ") + padded("") +
                                       padded("last line without line end"));

    auto listed = ruletext(dir, {"list", "out.bin"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "31546 Invalid institution\n4294967295 " + k32 +
                              "\n7  leading and trailing blanks  \n8 \n9 last line without line end\n");

    // Compiling the listing must give the same bytes, so listing may lose neither outer blanks nor
    // the separator after an empty text's number.
    dir.write("again.txt", listed.out);
    ASSERT_EQ(ruletext(dir, {"compile", "again.txt", "again.bin"}).status, 0);
    EXPECT_EQ(dir.read("again.bin"), dir.read("out.bin"));
}

TEST(RuletextTool, SourceErrorsNameTheLineAndWriteNothing) {
    struct Case {
        std::string source;
        const char* line;
    } cases[] = {
        {"x1 text\n", "line 1:"},
        {"# fine\n31543\n", "line 2:"},
        {"31543\ttext\n", "line 1:"},
        {"\n\n31543 " + std::string(33, 'a') + "\n", "line 3:"},
        {"31543 tab\tinside\n", "line 1:"},
        {"4294967296 too large\n", "line 1:"},
        {"31543 one\n31544 two\n31543 again\n", "line 3:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ScratchDir dir;
        dir.write("src.txt", c.source);
        auto r = ruletext(dir, {"compile", "src.txt", "out.bin"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        // A failed compile must leave no output file, not even a partial one.
        EXPECT_FALSE(dir.exists("out.bin"));
    }
}

TEST(RuletextTool, RefusesTruncatedFilesAndBadCommands) {
    ScratchDir dir;
    // The count promises two texts but only one follows: 4 + 8 + 32 = 44 bytes where 76 are
    // needed. The complete first text must not be listed either.
    dir.write("short.bin", big_endian(2) + big_endian(1) + big_endian(2) + padded("a"));
    auto r = ruletext(dir, {"list", "short.bin"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;

    EXPECT_NE(ruletext(dir, {"list", "missing.bin"}).status, 0);
    EXPECT_NE(ruletext(dir, {"compile", "missing.txt", "out.bin"}).status, 0);
    EXPECT_FALSE(dir.exists("out.bin"));
    // No command, a command without its file, and an unknown command give status 2 and the usage
    // text.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"list"}, {"dump", "short.bin"}}) {
        auto u = ruletext(dir, args);
        EXPECT_EQ(u.status, 2);
        EXPECT_NE(u.err.find("usage"), std::string::npos);
    }
}

}  // namespace
#endif
