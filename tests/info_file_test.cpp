/*
 * Checks the section and key=value files that info_set and info_get keep, and the InfoTree that
 * holds the same content in memory. The InfoFile tests put exact bytes in a file, call the
 * functions by path and compare what is read back or left on disk. A set rewrites the whole file,
 * and the order it leaves is part of what is checked. The last test drives a tree and a file
 * through the same steps and requires equal text and equal reads throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/info_file.hpp"
#include "test_support.hpp"

namespace {

using engine::info_get;
using engine::info_set;

// GoogleTest builds a new fixture for each test, so each starts with no 93042.INF. The helpers and
// path all name that one file.
class InfoFile : public ::testing::Test {
protected:
    testsupport::ScratchDir dir;
    // Initialised from dir, which must therefore stay declared above it.
    std::string path = (dir / "93042.INF").string();

    void write(const std::string& bytes) { dir.write("93042.INF", bytes); }
    std::string contents() { return dir.read("93042.INF"); }
};

// Each set reverses the keys already there and puts a new one first. Version, then RulesVersion
// gives RulesVersion, Version; adding DateWritten turns those round and goes on top.
TEST_F(InfoFile, NewFileListsKeysInTheOrderTheRewritesLeave) {
    info_set("Main", "Version", "2.27", path);
    info_set("Main", "RulesVersion", "1.3", path);
    info_set("Main", "DateWritten", "2008-07-31 16:38:15", path);
    EXPECT_EQ(contents(), "[Main]\nDateWritten=2008-07-31 16:38:15\nVersion=2.27\nRulesVersion=1.3\n\n");
    EXPECT_FALSE(dir.exists("93042.INF.new"));
}

TEST_F(InfoFile, RewriteReversesSectionsAndKeysAndPutsNewOnesFirst) {
    write("[A]\nx=1\ny=2\n\n[B]\nz=3\n\n");
    EXPECT_EQ(info_set("C", "k", "v", path), 1);
    EXPECT_EQ(contents(), "[C]\nk=v\n\n[B]\nz=3\n\n[A]\ny=2\nx=1\n\n");
}

// The old value has five digits and the new one has one, so writing over the old text in place
// would leave "2345" behind.
TEST_F(InfoFile, ShorterValueLeavesNothingOfTheOldText) {
    write("[Main]\nNumberOfRecords=12345\n\n");
    info_set("Main", "NumberOfRecords", "7", path);
    EXPECT_EQ(contents(), "[Main]\nNumberOfRecords=7\n\n");
}

// Setting through another spelling changes the value only: the section and key keep the case they
// have in the file.
TEST_F(InfoFile, LooksUpIgnoringCaseAndSetsTheExistingKey) {
    write("[Main]\nVersion=2.27\n\n");
    EXPECT_EQ(info_get("MAIN", "version", path), "2.27");
    info_set("main", "VERSION", "3.0", path);
    EXPECT_EQ(contents(), "[Main]\nVersion=3.0\n\n");
}

// The earlier section is not a fallback: "Only" stands just there and reads as empty.
TEST_F(InfoFile, DuplicateSectionOnlyTheLaterIsSeen) {
    write("[Flags]\nK=first\nOnly=early\n\n[Flags]\nK=second\n\n");
    EXPECT_EQ(info_get("Flags", "K", path), "second");
    EXPECT_EQ(info_get("Flags", "Only", path), "");
}

TEST_F(InfoFile, TextAfterBracketAndStrayLinesAreDropped) {
    write("before=section\n[Main] trailing words\nno equals sign\nK=1\n");
    EXPECT_EQ(info_get("Main", "K", path), "1");
    info_set("Main", "L", "2", path);
    EXPECT_EQ(contents(), "[Main]\nL=2\nK=1\n\n");
}

// The key here is "key " with its trailing space, so asking for "key" finds nothing. The rewrite
// must keep these spaces too.
TEST_F(InfoFile, SpacesAroundEqualsStayInKeyAndValue) {
    write("[Main]\nkey = value \n\n");
    EXPECT_EQ(info_get("Main", "key ", path), " value ");
    EXPECT_EQ(info_get("Main", "key", path), "");
    info_set("Other", "x", "y", path);
    EXPECT_EQ(contents(), "[Other]\nx=y\n\n[Main]\nkey = value \n\n");
}

TEST_F(InfoFile, ValueSplitsAtFirstEquals) {
    write("[Main]\nK=a=b\n");
    EXPECT_EQ(info_get("Main", "K", path), "a=b");
}

TEST_F(InfoFile, LastLineWithoutLineFeedKeepsItsValue) {
    write("[Contact]\nFax=123");
    EXPECT_EQ(info_get("Contact", "Fax", path), "123");
}

TEST_F(InfoFile, CarriageReturnLineFeedReadsAsLineFeed) {
    write("[Main]\r\nK=v\r\n\r\n");
    EXPECT_EQ(info_get("Main", "K", path), "v");
    info_set("Main", "L", "w", path);
    EXPECT_EQ(contents(), "[Main]\nL=w\nK=v\n\n");
}

// The cut is made on reading only: get returns 31 of the 40 characters, while the file holds all
// of them.
TEST_F(InfoFile, GetCutsTo31Characters) {
    const std::string forty = "0123456789012345678901234567890123456789";
    info_set("Main", "Long", forty.c_str(), path);
    EXPECT_EQ(info_get("Main", "Long", path), forty.substr(0, 31));
    EXPECT_NE(contents().find(forty), std::string::npos);
}

TEST_F(InfoFile, LongLinesAreReadWhole) {
    const std::string value(3000, 'v');
    write("[Main]\nBig=" + value + "\n\n");
    info_set("Main", "K", "1", path);
    EXPECT_EQ(contents(), "[Main]\nK=1\nBig=" + value + "\n\n");
}

TEST_F(InfoFile, LineBreaksInsideAValueAreWrittenAsSpaces) {
    // CR and LF each become one space, so the "\r\n" in the middle leaves two. The value stays on
    // one line and survives the rewrite that the next set causes.
    info_set("Flags", "DataStructureError", "\nIllegal character\r\nend\n", path);
    EXPECT_EQ(contents(), "[Flags]\nDataStructureError= Illegal character  end \n\n");
    info_set("Main", "ExitCode", "0", path);
    EXPECT_EQ(info_get("Flags", "DataStructureError", path), " Illegal character  end ");
}

TEST_F(InfoFile, GetOfMissingFileLeavesAnEmptyFile) {
    EXPECT_EQ(info_get("Main", "Version", path), "");
    ASSERT_TRUE(dir.exists("93042.INF"));
    EXPECT_EQ(contents(), "");
}

// A set returns 1 here just as it does when it succeeds, so the return value does not tell a
// caller that the key was lost.
TEST_F(InfoFile, FileThatCannotBeMadeGivesEmptyResultsAndNoWrite) {
    const std::string nowhere = (dir / "no-such-dir" / "93042.INF").string();
    EXPECT_EQ(info_set("Main", "K", "v", nowhere), 1);
    EXPECT_EQ(info_get("Main", "K", nowhere), "");
    EXPECT_FALSE(dir.exists("no-such-dir"));
    // An unnamed file (before the run has named it) drops the key too.
    EXPECT_EQ(info_set("Main", "K", "v", ""), 1);
    EXPECT_EQ(info_get("Main", "K", ""), "");
}

}  // namespace

namespace {

// One tree kept in memory gives, after every step, the bytes and the reads
// that rereading and rewriting the file at every step gives.
TEST(InfoTree, KeptInMemoryMatchesTheFileRewrittenAtEverySet) {
    struct Step {
        const char* section;
        const char* key;
        const char* value;  // nullptr: a read
    };
    // Sets and reads are mixed, with keys set again, names in another case and a section read
    // before it exists.
    const std::vector<Step> steps = {
        {"Main", "Version", "2.27"},  {"Main", "RulesVersion", "1.3"}, {"main", "version", nullptr},
        {"Flags", "DataStructureError", "\nOnly 31 fields\r\n"},       {"Time", "SecondsElapsed", "0"},
        {"Contact", "Name", nullptr}, {"Flags", "DataStructureError", "again"},
        {"Flags", "DataStructureError", "and again"}, {"Args", "Arg000", "93042"},
        {"Args", "nArgs", "1"},       {"A", "x", nullptr},             {"A", "x", "3"},
    };
    // The starting texts cover an empty file, repeated keys and sections, stray lines, a CR inside
    // a value, mixed line ends and a last line without a line feed.
    const char* const starts[] = {
        "",
        "[Main]\nVersion=1\nVersion=2\n\n[main]\nOther=3\n\n",
        "stray\n[A]junk\nx=1\r\nno equals\ny=a\rb\n[Contact]\nName= spaced \n[A]\nx=2",
        "[Flags]\nDataStructureError=old\n\n[Main]\nVersion=1\n\n",
        "[Main]\nVersion=1\n\n[Flags]\ndatastructureerror=x\nDataStructureError=y\n\n",
    };
    testsupport::ScratchDir dir;
    const std::string path = (dir / "f.INF").string();
    for (const char* start : starts) {
        dir.write("f.INF", start);
        // The tree is parsed once from the bytes just written to the file and is never reloaded,
        // so a difference at one step would carry into later ones.
        engine::InfoTree tree = engine::InfoTree::parse(start);
        for (const Step& s : steps) {
            if (s.value) {
                info_set(s.section, s.key, s.value, path);
                tree.set(s.section, s.key, s.value);
                // Comparing after each set also checks the order, so the tree has to follow the
                // reversal each file rewrite makes.
                EXPECT_EQ(tree.text(), dir.read("f.INF")) << start << " after " << s.key;
            } else {
                EXPECT_EQ(tree.get(s.section, s.key), info_get(s.section, s.key, path)) << start << " " << s.key;
            }
        }
    }
}

}  // namespace
