// Outputs of the companion tools: replaced whole or not at all, never a
// link or a device turned into a regular file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "atomic_output.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using common::AtomicOutput;
using common::OutputError;
using testsupport::ScratchDir;

// Leaving the function without reaching commit would drop the bytes, so the commit is part of
// every plain write here. An OutputError from any of the three steps goes through to the calling
// test.
void write_whole(const fs::path& target, const std::string& bytes) {
    AtomicOutput out(target);
    out.stream() << bytes;
    out.commit();
}

// Names in the folder other than those the case made itself.
std::vector<std::string> entries(const fs::path& dir) {
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    // Expected lists must be in byte order too: ".out.partial", "out", "out.partial", "victim".
    // The iteration does not descend, so a file in "sub" shows only as "sub".
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicOutput, WhatEachKindOfTargetBecomes) {
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> make;  // lays out "out" and what it points at
        // Differs from "out" when "out" is a link: the bytes must then land in the file at the end
        // of the chain, while the link itself stays.
        const char* read_back;                        // the file that must hold the new bytes
        fs::file_type out_type;                       // what "out" must still be
        std::vector<std::string> left;                // the folder afterwards
    } cases[] = {
        {"new file", [](const ScratchDir&) {}, "out", fs::file_type::regular, {"out"}},
        {"old file", [](const ScratchDir& d) { d.write("out", "old bytes, longer than the new"); }, "out",
         fs::file_type::regular, {"out"}},
        {"link to a file",
         [](const ScratchDir& d) {
             d.write("real", "old");
             // A relative link target is resolved from the link's own folder, so "real" means the
             // file beside "out", whatever the test's working directory is.
             fs::create_symlink("real", d / "out");
         },
         "real", fs::file_type::symlink, {"out", "real"}},
        {"link to a link to a file in another folder",
         [](const ScratchDir& d) {
             fs::create_directory(d / "sub");
             d.write("sub/real", "old");
             fs::create_symlink("sub/real", d / "mid");
             // Two hops, out to mid to sub/real: following only the first would replace "mid" with
             // a regular file and leave "sub/real" holding "old".
             fs::create_symlink("mid", d / "out");
         },
         "sub/real", fs::file_type::symlink, {"mid", "out", "sub"}},
        {"link to nothing yet", [](const ScratchDir& d) { fs::create_symlink("later", d / "out"); }, "later",
         fs::file_type::symlink, {"later", "out"}},
        // The name a fixed temporary would have had must not be followed.
        {"planted link at a guessable temporary",
         [](const ScratchDir& d) {
             d.write("victim", "keep");
             // Both spellings, with and without the leading dot, point at "victim". Output written
             // through either one would overwrite its "keep".
             fs::create_symlink("victim", d / "out.partial");
             fs::create_symlink("victim", d / ".out.partial");
         },
         "out", fs::file_type::regular, {".out.partial", "out", "out.partial", "victim"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        c.make(d);
        write_whole(d / "out", "new");
        EXPECT_EQ(d.read(c.read_back), "new");
        // symlink_status looks at "out" itself. status would follow the link and report a regular
        // file even where the link must have survived.
        EXPECT_EQ(fs::symlink_status(d / "out").type(), c.out_type);
        EXPECT_EQ(entries(d.path()), c.left);
        if (d.exists("victim")) {
            EXPECT_EQ(d.read("victim"), "keep");
        }
    }
}

TEST(AtomicOutput, KeepsTheModeOfTheFileItReplaces) {
    ScratchDir d;
    d.write("out", "old");
    // Mode 0640 differs from the 0644 a new file gets under the common umask of 022, so there a
    // match shows the mode was carried over from the old file.
    fs::permissions(d / "out", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_whole(d / "out", "new");
    EXPECT_EQ(fs::status(d / "out").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A large file replaced stays under the name asked for, to be freed later;
// a small one, one with other names, or a link's target is only replaced.
TEST(AtomicOutput, KeepsALargeReplacedFileWhereAsked) {
    // 9 << 20 is 9437184 bytes against 3. The cases fix only that these two sizes fall on either
    // side of the limit, not where the limit lies.
    const std::string large(9 << 20, 'o'), small = "old";
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> make;
        const char* keep;  // the name asked for, or none
        bool kept;
    } cases[] = {
        {"large file", [&](const ScratchDir& d) { d.write("out", large); }, "kept", true},
        {"not asked", [&](const ScratchDir& d) { d.write("out", large); }, nullptr, false},
        {"small file", [&](const ScratchDir& d) { d.write("out", small); }, "kept", false},
        {"new file", [](const ScratchDir&) {}, "kept", false},
        {"file with another name",
         [&](const ScratchDir& d) {
             d.write("out", large);
             // With a second hard link the old bytes stay reachable as "other" after the
             // replacement, so nothing is to be put under "kept".
             fs::create_hard_link(d / "out", d / "other");
         },
         "kept", false},
        {"name taken", [&](const ScratchDir& d) {
             d.write("out", large);
             d.write("kept", small);
         },
         "kept", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        c.make(d);
        // Taken before the write, because afterwards a "kept" that was there already could not be
        // told from one the commit made.
        const bool taken = fs::exists(d / "kept");
        {
            // The first member is the descriptor that can cancel a wait, with -1 for none, and an
            // empty path asks for no keeping. The inner block ends the output's life before the
            // folder is checked.
            AtomicOutput out(d / "out", {-1, c.keep ? d / c.keep : fs::path()});
            out.stream() << "new";
            out.commit();
        }
        EXPECT_EQ(d.read("out"), "new");
        if (taken)
            EXPECT_EQ(d.read("kept"), small);
        else
            EXPECT_EQ(fs::exists(d / "kept"), c.kept);
        if (c.kept) {
            EXPECT_EQ(d.read("kept"), large);
        }
    }
}

TEST(AtomicOutput, UntilCommittedTheTargetIsAsItWas) {
    ScratchDir d;
    d.write("out", "old");
    {
        // The block ends without a commit, so the destructor has to discard the temporary. The
        // read inside it checks the target while the output is still open.
        AtomicOutput out(d / "out");
        out.stream() << std::string(1 << 20, 'x');  // past any buffer
        EXPECT_EQ(d.read("out"), "old");
    }
    EXPECT_EQ(d.read("out"), "old");
    EXPECT_EQ(entries(d.path()), std::vector<std::string>{"out"});
}

// Large enough that the disk writes are started while it is written: whole
// once committed, and nothing of it left when it is not.
TEST(AtomicOutput, ALargeOutputIsWholeOrNotThere) {
    std::string bytes;
    // Running numbers make each stretch of the text different, so a lost, repeated or misplaced
    // chunk would show, as it would not in one repeated letter. The loop stops at the first length
    // of 7340032 bytes or more.
    for (int i = 0; bytes.size() < (7u << 20); ++i) bytes += std::to_string(i) + "\n";
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "not committed");
        ScratchDir d;
        d.write("out", "old");
        {
            AtomicOutput out(d / "out");
            for (std::size_t at = 0; at < bytes.size(); at += 100000) out.stream() << bytes.substr(at, 100000);
            if (commit) out.commit();
        }
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
        EXPECT_TRUE(d.read("out") == (commit ? bytes : std::string("old")));
        EXPECT_EQ(entries(d.path()), std::vector<std::string>{"out"});
    }
}

// Only a file's cached pages go: its bytes stay, and what is not a regular
// file is left alone (a FIFO without a writer would block an open).
TEST(AtomicOutput, DroppingWhatIsCachedLeavesTheBytes) {
    const std::string large(3 << 20, 'o');
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> make;
    } cases[] = {
        {"large file", [&](const ScratchDir& d) { d.write("out", large); }},
        {"small file", [](const ScratchDir& d) { d.write("out", "old"); }},
        {"link to a large file",
         [&](const ScratchDir& d) {
             d.write("real", large);
             fs::create_symlink("real", d / "out");
         }},
        {"nothing there", [](const ScratchDir&) {}},
        {"folder", [](const ScratchDir& d) { fs::create_directory(d / "out"); }},
        {"fifo", [](const ScratchDir& d) { ASSERT_EQ(::mkfifo((d / "out").c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        c.make(d);
        const std::vector<std::string> before = entries(d.path());
        common::drop_cached(d / "out");
        EXPECT_EQ(entries(d.path()), before);
        // is_regular_file follows links, so the linked large file is read as well. The missing
        // name, the folder and the FIFO are passed over; opening the FIFO to read would block.
        if (fs::is_regular_file(d / "out")) {
            EXPECT_TRUE(d.read("out") == (std::string(c.name) == "small file" ? std::string("old") : large));
        }
    }
}

// Two writers of one name each write their own temporary: the last commit
// wins whole.
TEST(AtomicOutput, WritersOfOneNameDoNotTearEachOther) {
    ScratchDir d;
    // Both are open at once in one process, so a process number alone would not keep their
    // temporaries apart.
    AtomicOutput a(d / "out"), b(d / "out");
    a.stream() << std::string(100000, 'a');
    b.stream() << std::string(50000, 'b');
    a.commit();
    EXPECT_EQ(d.read("out"), std::string(100000, 'a'));
    b.commit();
    // The second output is the shorter one: were it written over the first in place, 50000 bytes
    // of 'a' would remain after it.
    EXPECT_EQ(d.read("out"), std::string(50000, 'b'));
    EXPECT_EQ(entries(d.path()), std::vector<std::string>{"out"});
}

TEST(AtomicOutput, DevicesAndFifosAreWrittenStraightThrough) {
    ScratchDir d;
    {
        AtomicOutput out("/dev/null");
        EXPECT_FALSE(out.replaces());
        out.stream() << "gone";
        out.commit();
    }
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);

    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    std::string got;
    // Opening a FIFO normally blocks until the other end is opened too, so reader and writer need
    // separate threads. The join must come before got is read.
    std::thread reader([&] { got = testsupport::read_file(d / "fifo"); });
    {
        AtomicOutput out(d / "fifo");
        out.stream() << "through the fifo";
        out.commit();
    }
    reader.join();
    EXPECT_EQ(got, "through the fifo");
    EXPECT_EQ(fs::symlink_status(d / "fifo").type(), fs::file_type::fifo);
    EXPECT_EQ(entries(d.path()), std::vector<std::string>{"fifo"});
}

TEST(AtomicOutput, FailuresNameTheTargetAndLeaveNothing) {
    ScratchDir d;
    fs::create_directory(d / "folder");
    d.write("file", "");
    struct Case {
        fs::path target;
        const char* message;
        // False when the constructor itself must throw, true when the target opens and only
        // writing to it fails.
        bool at_commit;
    } cases[] = {
        {d / "folder", "Is a directory", false},
        {d / "missing" / "out", "No such file or directory", false},
        {d / "file" / "out", "Not a directory", false},
        {"/dev/full", "No space left on device", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        try {
            AtomicOutput out(c.target);
            EXPECT_TRUE(c.at_commit) << "opened";
            out.stream() << std::string(1 << 17, 'x');
            out.commit();
            ADD_FAILURE() << "committed";
        } catch (const OutputError& e) {
            // For the device the whole text is "cannot write /dev/full: No space left on device".
            // The path is the one the caller gave, not a temporary's.
            EXPECT_EQ(std::string(e.what()), "cannot write " + c.target.string() + ": " + c.message);
        }
    }
    EXPECT_EQ(entries(d.path()), (std::vector<std::string>{"file", "folder"}));
    EXPECT_TRUE(fs::is_empty(d / "folder"));
}

// A run killed while writing leaves its temporary; the next output of the
// name removes those whose process is gone, and no other file.
TEST(AtomicOutput, RemovesTheTemporariesOfKilledRuns) {
    ScratchDir d;
    // The parent process is sure to be a running one other than the test, so a temporary carrying
    // its number must stay.
    const std::string alive = ".out." + std::to_string(::getppid()) + ".00.partial";
    // Each name misses one condition for removal: another output's name, no ".partial" ending, a
    // live process, a process part that is not a number. 999999999 is above the highest process
    // number Linux gives out.
    const std::vector<std::string> kept = {".other.999999999.00.partial", ".out.999999999.00", alive,
                                           ".out.x999999999.00.partial"};
    for (const std::string& name : kept) d.write(name, "");
    d.write(".out.999999999.0123abcd.partial", "half a page");
    write_whole(d / "out", "new");
    std::vector<std::string> expected = kept;
    expected.push_back("out");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(d.path()), expected);
}

// A FIFO that nobody opens, and one whose reader stops reading.
TEST(AtomicOutput, ACancelEndsEveryWaitForAReader) {
    for (bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "reader that stops" : "no reader");
        ScratchDir d;
        ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
        // O_NONBLOCK lets the reading end open with no writer there. The output then opens at once
        // and gets stuck later, when the unread FIFO is full; without a reader it waits in the
        // open.
        int idle = reader ? ::open((d / "fifo").c_str(), O_RDONLY | O_NONBLOCK) : -1;
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // A byte in the pipe makes ends[0] readable, which is the cancel signal. The 200 ms give
        // the main thread time to be waiting already.
        std::thread cancel([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(::write(ends[1], "x", 1), 1);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(
            {
                AtomicOutput out(d / "fifo", {ends[0], {}});
                out.stream() << std::string(1 << 20, 'x');
                out.commit();
            },
            OutputError);
        // Joined before the descriptors are closed, since the thread still writes to ends[1].
        cancel.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        for (int fd : {idle, ends[0], ends[1]})
            if (fd >= 0) ::close(fd);
    }
}

}  // namespace
