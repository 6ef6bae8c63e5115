// Reference code tables: loaders, statistics, string pool and membership.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "driver/failures.hpp"
#include "engine_fixture.hpp"
#include "reference/code_loaders.hpp"
#include "reference/code_tables.hpp"
#include "test_support.hpp"

namespace {

using namespace engine;
using testsupport::ScratchDir;

// Checks that codes read from CSV files end up in the right lists, that the console statistics
// match to the byte, and that in_code_list finds exactly the codes loaded. A test writes its files
// into a scratch folder, calls a loader on the fixture's run, then looks at the lists and the
// captured console. Settings and loaded codes belong to that run: they last until fresh() replaces
// it, so a setting has to be changed after fresh() and before the load.
constexpr uint32_t kRecId = 0;
// The index in codes().fields where the codes of lines starting with TERMS are stored.
constexpr uint32_t kTerms = 5;

// Copies the codes into strings, so that lists are compared by text and in order, not by pointer.
std::vector<std::string> codes_of(const CodeList& list) {
    return std::vector<std::string>(list.codes, list.codes + list.code_count);
}

// Runs each test inside a scratch directory with the console captured.
class CodeTables : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    // A new run of the contract program, its console empty.
    void fresh() { run_ = std::make_unique<enginetest::TestRun>(contract::record()); }
    engine::Run& run() { return run_->run(); }
    RunSettings& settings() { return run_->settings(); }
    engine::CodeTables& codes() { return run().shared.codes; }
    const CodeList& postcodes() { return codes().postcodes; }
    const CodeList& subject_codes() { return codes().subjects; }

    std::string out() { return run_->console_out(); }
    std::string err() { return run_->console_err(); }

    // Expects the loader to end the run with the given internal error.
    template <typename Load>
    void expect_internal_error(Load load, uint32_t number) {
        // A loader that fails must leave by throwing RunEnd, so returning at all is a failure. The
        // expected status depends on the run's mode: the error number itself in batch mode, -1
        // otherwise.
        try {
            engine::reporting_failures(run(), [&] { load(run()); });
            ADD_FAILURE() << "the loader returned";
        } catch (const RunEnd& end) {
            EXPECT_EQ(end.status, settings().batch_mode ? static_cast<int>(number) : -1);
        }
    }

    ScratchDir dir_;
    // Built from dir_'s path, so it must be declared after dir_. Members are destroyed in reverse
    // order, which ends this one while the folder object still exists.
    testsupport::InDirectory in_dir_{dir_.path()};
    std::unique_ptr<enginetest::TestRun> run_;
};

TEST_F(CodeTables, GrowthPastOneStepIsOneReallocation) {
    std::string file;
    // The codes run from c1000 to c1128. The statistics count a code as its length plus 4, so 129
    // codes of five characters give 129 * 9 = 1161 bytes.
    for (int k = 0; k < 129; ++k) file += "TERMS,c" + std::to_string(1000 + k) + ",d\n";
    dir_.write("93042va.csv", file);
    EXPECT_EQ(load_valid_entries(run()), 1);
    EXPECT_EQ(out(),
              "Loading Valid Entries\n"
              "Finished Reading 129 Valid Entries.\n"
              "Valid Entries need 1161 bytes of memory. 1 Reallocations were made\n\n");
    const CodeList& terms = codes().fields[kTerms];
    EXPECT_EQ(terms.code_count, 129u);
    EXPECT_EQ(terms.code_capacity, 129u);  // trimmed to size
    // The first and last codes are read back to show that the ones stored before the reallocation
    // survived it.
    EXPECT_STREQ(terms.codes[0], "c1000");
    EXPECT_STREQ(terms.codes[128], "c1128");
    EXPECT_EQ(in_code_list(terms, "c1077"), 1);
    EXPECT_EQ(in_code_list(terms, "c1129"), 0);
}

TEST_F(CodeTables, EmptyFileLoadsNothing) {
    dir_.write("93042va.csv", "");
    EXPECT_EQ(load_valid_entries(run()), 1);
    EXPECT_EQ(out(),
              "Loading Valid Entries\nFinished Reading 0 Valid Entries.\n"
              "Valid Entries need 0 bytes of memory. 0 Reallocations were made\n\n");
    for (const CodeList& list : codes().fields) {
        EXPECT_EQ(list.code_count, 0u);
        // An empty text is not a member of an empty list.
        EXPECT_EQ(in_code_list(list, ""), 0);
    }
}

TEST_F(CodeTables, LineShapes) {
    dir_.write("93042va.csv",
               "TERMS,1,Permanent\n"
               "\"TERMS\",\"2\",\"Fixed, term\"\n"
               "Abbrev,Code,Desc\n"  // not a field name: joins RECID
               "TERMS,3\n"           // no description: the line end is not part of it
               "TERMS,4,Crlf\r\n"
               "TERMS,5\r\n"
               "TERMS,\"6\"\n"
               "\n"  // no code column: nothing added
               "TERMS\n"
               "\"TERMS\"X,7,broken quote\n"
               "TERMS,,empty code\n"
               "TERMS,8,a,b,c\n");
    EXPECT_EQ(load_valid_entries(run()), 1);
    const auto& fields = codes().fields;
    // The quoted fields lose their quotes, and the comma inside "Fixed, term" does not split the
    // line. The lines with no code column and the one with the broken quote add nothing, while an
    // empty code column adds an empty code.
    EXPECT_EQ(codes_of(fields[kTerms]), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "", "8"}));
    EXPECT_EQ(codes_of(fields[kRecId]), (std::vector<std::string>{"Code"}));
    // Eight TERMS codes and one for RECID make 9. Their lengths add up to 11, and 9 * 4 more gives
    // 47 bytes.
    EXPECT_NE(out().find("Finished Reading 9 Valid Entries.\nValid Entries need 47 bytes"), std::string::npos);
}

TEST_F(CodeTables, LinesAreReadWhole) {
    const std::string long_code(5000, 'L');
    dir_.write("93042va.csv", "TERMS,a,x\nTERMS," + long_code + ",x\nTERMS,b,x\n");
    EXPECT_EQ(load_valid_entries(run()), 1);
    // The codes on both sides of the long one show that no part of it was taken for a line of its
    // own.
    EXPECT_EQ(codes_of(codes().fields[kTerms]), (std::vector<std::string>{"a", long_code, "b"}));
}

TEST_F(CodeTables, SmallAndOversizedPoolBlocks) {
    // Step max(alloc_block, 1): three codes in one list grow it twice.
    for (uint32_t block : {0u, 1u}) {
        fresh();
        // A block of 0 has to act like 1. The list then has room for one code and grows for the
        // second and the third, hence 2 reallocations. The 26 bytes are 7 + 7 + 0 characters and 3
        // * 4 more.
        settings().alloc_block = block;
        dir_.write("postcode.csv", "P,AB1 2CD,x\nP,EF3 4GH,x\nP,,x\n");
        EXPECT_EQ(load_postcodes(run()), 1);
        EXPECT_NE(
            out().find(
                "Finished Reading 3 POSTCODEs.\nPOSTCODEs need 26 bytes of memory. 2 Reallocations were made\n\n"),
            std::string::npos)
            << "-a" << block;
        EXPECT_EQ(codes_of(postcodes()), (std::vector<std::string>{"AB1 2CD", "EF3 4GH", ""}));
        EXPECT_EQ(in_code_list(postcodes(), "EF3 4GH"), 1);
    }

    // A code longer than a block is kept whole, and its neighbours too.
    fresh();
    // The 26-letter code is far larger than a block of 8, while "1234567" with its terminator
    // fills one exactly. The short codes in between must come through unchanged.
    settings().alloc_block = 8;
    const std::string longer = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    dir_.write("subjcode.csv", "S,a1,x\nS," + longer + ",x\nS,b22,x\nS,1234567,x\nS,c3,x\n");
    EXPECT_EQ(load_subject_codes(run()), 1);
    EXPECT_EQ(codes_of(subject_codes()), (std::vector<std::string>{"a1", longer, "b22", "1234567", "c3"}));
}

TEST_F(CodeTables, DebugLevelNineEchoesEveryCode) {
    // The echo lines have to appear between the loading and the finished messages, one per code in
    // file order.
    settings().debug_level = 9;
    dir_.write("postcode.csv", "P,AB1 2CD,x\nP,EF3 4GH,x\n");
    EXPECT_EQ(load_postcodes(run()), 1);
    EXPECT_EQ(out(),
              "Loading POSTCODEs\nstralloc: AB1 2CD\nstralloc: EF3 4GH\n"
              "Finished Reading 2 POSTCODEs.\nPOSTCODEs need 22 bytes of memory. 0 Reallocations were made\n\n");
}

TEST_F(CodeTables, StandaloneListsLookInReferenceDirectory) {
    std::filesystem::create_directory(dir_ / "work");
    dir_.write("subjcode.csv", "SUBJ,(A100),Medicine\n");
    // From here on the current directory is work, while dir_.write still writes relative to the
    // scratch folder. The file is therefore in the parent.
    ASSERT_EQ(chdir((dir_ / "work").c_str()), 0);

    // Default "../": the parent's copy.
    EXPECT_EQ(load_subject_codes(run()), 1);
    EXPECT_EQ(codes_of(subject_codes()), (std::vector<std::string>{"(A100)"}));
    EXPECT_EQ(out(),
              "Loading SUBJCODEs\nFinished Reading 1 SUBJCODEs.\n"
              "SUBJCODEs need 10 bytes of memory. 0 Reallocations were made\n\n");

    // The current directory comes first.
    fresh();
    dir_.write("work/subjcode.csv", "SUBJ,(B100),Here\n");
    EXPECT_EQ(load_subject_codes(run()), 1);
    EXPECT_EQ(codes_of(subject_codes()), (std::vector<std::string>{"(B100)"}));
    // With the nearer copy gone, the cases below can find the file only through reference_dir.
    std::filesystem::remove(dir_ / "work/subjcode.csv");

    // The directory is glued to the name as given.
    fresh();
    settings().reference_dir = dir_.path().string() + "/";
    EXPECT_EQ(load_subject_codes(run()), 1);
    EXPECT_EQ(codes_of(subject_codes()), (std::vector<std::string>{"(A100)"}));

    fresh();
    // Without the final slash the folder's name and subjcode.csv run together into a path that
    // does not exist, so the load must fail.
    settings().reference_dir = dir_.path().string();
    run_->clear_console();
    expect_internal_error(load_subject_codes, IERR_FINPUT);
    // rfind with position 0 tests whether the text starts this way. The message gives the bare
    // file name, without the directory that was tried.
    EXPECT_EQ(err().rfind("Can't open: subjcode.csv\n", 0), 0u);
}

TEST_F(CodeTables, MissingFilesEndTheRun) {
    expect_internal_error(load_postcodes, IERR_FINPUT);
    EXPECT_EQ(err().rfind("Can't open: postcode.csv\n", 0), 0u);
    EXPECT_EQ(out(), "");

    run_->clear_console();
    expect_internal_error(load_valid_entries, IERR_FINPUT);
    EXPECT_EQ(err().rfind("Can't open: 93042va.csv\n", 0), 0u);

    // Valid entries are looked for in the current directory only.
    std::filesystem::create_directory(dir_ / "work");
    // This copy lies in the parent of the new current directory, where a postcode or subject list
    // would have been found by default.
    dir_.write("93042va.csv", "TERMS,1,x\n");
    ASSERT_EQ(chdir((dir_ / "work").c_str()), 0);
    expect_internal_error(load_valid_entries, IERR_FINPUT);

    // A directory of that name is no file.
    std::filesystem::create_directory(dir_ / "work/postcode.csv");
    expect_internal_error(load_postcodes, IERR_FINPUT);

    // Batch mode: no message here, the error number as status.
    fresh();
    // expect_internal_error reads this setting, so the status it now expects is the error number
    // and no longer -1.
    settings().batch_mode = true;
    run_->clear_console();
    expect_internal_error(load_subject_codes, IERR_FINPUT);
    EXPECT_EQ(err().find("Can't open"), std::string::npos);
}

TEST_F(CodeTables, BatchModeLoadsSilently) {
    settings().batch_mode = true;
    dir_.write("93042va.csv", "TERMS,1,x\n");
    EXPECT_EQ(load_valid_entries(run()), 1);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(in_code_list(codes().fields[kTerms], "1"), 1);
}

TEST_F(CodeTables, MembershipIsExact) {
    dir_.write("93042va.csv", "TERMS,1,x\nTERMS,10,x\nTERMS,Ab,x\n");
    EXPECT_EQ(load_valid_entries(run()), 1);
    CodeList local{};  // not indexed: answered by a plain scan
    // Holds the same three codes as the TERMS list, so the indexed lookup and the plain scan can
    // be asked the same questions.
    for (const char* code : {"1", "10", "Ab"}) add_code(run(), local, code);
    struct Case {
        const char* text;
        int want;
    };
    const Case cases[] = {
        {"1", 1}, {"10", 1}, {"0", 0}, {"", 0}, {"1 ", 0}, {"01", 0}, {"100", 0}, {"ab", 0}, {"Ab", 1},
    };
    // The near misses rule out matching by prefix, trimming spaces, dropping leading zeros and
    // ignoring case. The third check asks a list that got no codes, so a hit there would mean that
    // fields share their codes.
    for (const Case& c : cases) {
        EXPECT_EQ(in_code_list(codes().fields[kTerms], c.text), c.want) << '"' << c.text << '"';
        EXPECT_EQ(in_code_list(local, c.text), c.want) << '"' << c.text << '"';
        EXPECT_EQ(in_code_list(codes().fields[kRecId], c.text), 0);
    }
    // This list is not one of the run's own tables, so the test releases its array of code
    // pointers itself.
    std::free(static_cast<void*>(local.codes));
}

TEST_F(CodeTables, LargeListAnswersAsAScan) {
    std::string file;
    for (int k = 0; k < 600; k += 2) file += "SUBJ," + std::to_string(k) + ",x\n";
    dir_.write("subjcode.csv", file);
    EXPECT_EQ(load_subject_codes(run()), 1);
    // The list holds the 300 even numbers from 0 to 598. Asking for 0 to 699 also covers the odd
    // numbers between them and values beyond the last code.
    for (int k = 0; k < 700; ++k) {
        std::string t = std::to_string(k);
        EXPECT_EQ(in_code_list(subject_codes(), t.c_str()), k < 600 && k % 2 == 0 ? 1 : 0) << t;
    }
    // A code added after loading is still found.
    add_code(run(), codes().subjects, "late");
    EXPECT_EQ(in_code_list(subject_codes(), "late"), 1);
}

TEST_F(CodeTables, RunsRepeatInOneProcess) {
    dir_.write("93042va.csv", "TERMS,1,x\n");
    dir_.write("postcode.csv", "P,AB1 2CD,x\n");
    for (int k = 0; k < 3; ++k) {
        // Without a new run the second pass would add to the first. The lists must hold one code
        // on each of the three passes.
        fresh();
        EXPECT_EQ(load_postcodes(run()), 1);
        EXPECT_EQ(load_valid_entries(run()), 1);
        EXPECT_EQ(codes_of(codes().fields[kTerms]), (std::vector<std::string>{"1"}));
        EXPECT_EQ(postcodes().code_count, 1u);
    }
    fresh();  // a new run starts with no codes
    EXPECT_EQ(codes().fields[kTerms].code_count, 0u);
    EXPECT_EQ(in_code_list(codes().fields[kTerms], "1"), 0);
}

}  // namespace
