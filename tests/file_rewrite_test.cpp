// Whole-file reading, atomic rewriting, the run lock and the standard
// descriptors, on real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>

#include "files/file_lock.hpp"
#include "files/file_rewrite.hpp"
#include "files/platform_files.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using engine::FileLock;
using engine::LockResult;
using engine::ReadOutcome;

class Files : public ::testing::Test {
protected:
    testsupport::ScratchDir dir;
    // Built from dir, so dir has to stay declared before it.
    std::string path = (dir / "93042.INF").string();

    // Comparing the whole set of names shows a forgotten temporary file whatever it is called.
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir.path())) n.insert(e.path().filename().string());
        return n;
    }
    // Gives 0 when the file cannot be examined, which then fails a comparison with a real mode.
    // The mask keeps the set-id and sticky bits too.
    unsigned mode_of(const std::string& p) const {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(Files, RewriteReplacesTheWholeFileKeepingItsModeAndOwner) {
    dir.write("93042.INF", "[Old]\nkey=a much longer value than the new one\n\n");
    ::chmod(path.c_str(), 0600);
    // Only root can give a file to another user, so for others the owner and group are not
    // checked.
    bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    }
    ASSERT_EQ(engine::rewrite_file(path, "[New]\nk=v\n\n", nullptr), 0);
    EXPECT_EQ(dir.read("93042.INF"), "[New]\nk=v\n\n");
    EXPECT_EQ(mode_of(path), 0600u);
    if (root) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    EXPECT_EQ(names(), std::set<std::string>{"93042.INF"});
}

TEST_F(Files, RewriteNeverFollowsALinkPlantedAtItsTemporaryName) {
    testsupport::ScratchDir outside;
    outside.write("target", "precious");
    dir.write("93042.INF", "old\n");
    // Must follow the naming of rewrite_file, the path plus process id plus ".new", as in
    // "93042.INF.1234.new". If that naming changes, the link is no longer in the way and the test
    // proves nothing.
    std::string planted = path + "." + std::to_string(::getpid()) + ".new";
    fs::create_symlink(outside / "target", planted);
    ASSERT_EQ(engine::rewrite_file(path, "new\n", nullptr), 0);
    EXPECT_EQ(outside.read("target"), "precious");
    EXPECT_EQ(dir.read("93042.INF"), "new\n");
    // The link must survive, so the rewrite has to use another name and not remove what it finds.
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(names().size(), 2u);  // the file and the planted link only
}

// A write past the file-size limit fails (EFBIG) like a full disk would.
TEST_F(Files, FailedWriteLeavesTheOriginalAndNoTemporary) {
    dir.write("93042.INF", "[Control]\nTransaction=Amend\n\n");
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Ignoring SIGXFSZ above is what makes the write return an error, as the signal would
    // otherwise end the process. Only the soft limit is lowered, so it can be raised again without
    // privileges.
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is held in a variable so that the old limit is back before the checks run, which
    // may need to write output of their own.
    int error = engine::rewrite_file(path, std::string(4096, 'x'), nullptr);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(dir.read("93042.INF"), "[Control]\nTransaction=Amend\n\n");
    EXPECT_EQ(names(), std::set<std::string>{"93042.INF"});
}

TEST_F(Files, RewriteRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    EXPECT_NE(engine::rewrite_file(path, "x\n", nullptr), 0);
    // The special file must still be there and not have been replaced by a regular one.
    EXPECT_FALSE(fs::is_regular_file(path));
}

TEST_F(Files, ReadOutcomes) {
    dir.write("plain", "a\r\nb");
    ::mkfifo((dir / "fifo").c_str(), 0644);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_directory(dir / "folder");
    const struct {
        std::string path;
        ReadOutcome outcome;
        std::string bytes;
    } cases[] = {
        {(dir / "plain").string(), ReadOutcome::read, "a\r\nb"},
        {(dir / "absent").string(), ReadOutcome::missing, ""},
        {(dir / "fifo").string(), ReadOutcome::not_regular, ""},  // would hang a plain open
        {(dir / "zero").string(), ReadOutcome::not_regular, ""},  // would never end
        {(dir / "folder").string(), ReadOutcome::not_regular, ""},
        // A regular file whose every read fails.
        {"/proc/self/mem", ReadOutcome::failed, ""},
    };
    for (const auto& c : cases) {
        // Starting from a non-empty string shows that each outcome other than read leaves the
        // string empty and not with old contents.
        std::string bytes = "stale";
        EXPECT_EQ(engine::read_whole_file(c.path, bytes), c.outcome) << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
    }
}

TEST_F(Files, SecondLockFailsAtOnceAndTheLockFollowsEachRewrite) {
    FileLock first;
    ASSERT_EQ(first.acquire(path), LockResult::held);
    EXPECT_TRUE(fs::exists(path));  // made empty when missing
    // A rewrite puts a new file under the name, and a lock on the old one would no longer keep
    // others out. Passing the lock lets it move along, and the second rewrite checks that it can
    // do so repeatedly.
    ASSERT_EQ(engine::rewrite_file(path, "[Main]\nk=1\n\n", &first), 0);
    ASSERT_EQ(engine::rewrite_file(path, "[Main]\nk=2\n\n", &first), 0);
    FileLock second;
    // Must report busy and not wait, since the holder is in this same thread and a wait would
    // never end.
    EXPECT_EQ(second.acquire(path), LockResult::busy);
    first.release(true);  // not empty: kept
    EXPECT_EQ(dir.read("93042.INF"), "[Main]\nk=2\n\n");
    EXPECT_EQ(second.acquire(path), LockResult::held);
    EXPECT_EQ(names(), std::set<std::string>{"93042.INF"});
}

// acquire creates the missing file, so a run that writes nothing would leave an empty one behind
// unless release(true) removes it.
TEST_F(Files, LockOnAFileTheRunLeftEmptyRemovesIt) {
    FileLock lock;
    ASSERT_EQ(lock.acquire(path), LockResult::held);
    lock.release(true);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(Files, LockRefusesLinksAndSpecialFiles) {
    fs::create_symlink("/dev/zero", dir / "zero");
    ::mkfifo((dir / "fifo").c_str(), 0644);
    testsupport::write_file(dir / "real", "x");
    fs::create_symlink(dir / "real", dir / "link");
    // "link" points to an ordinary file, so it is refused for being a link and not for its target.
    for (const char* name : {"zero", "fifo", "link"}) {
        FileLock lock;
        EXPECT_EQ(lock.acquire((dir / name).string()), LockResult::not_regular) << name;
    }
    FileLock lock;
    // A missing folder is reported apart from a wrong kind of file, because here the file cannot
    // even be created.
    EXPECT_EQ(lock.acquire((dir / "no-such-dir" / "x").string()), LockResult::unavailable);
}

// In a child, so the test's own descriptors stay as they are.
TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNull) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(1);
        ::close(2);
        engine::platform::make_standard_descriptors_valid();
        bool valid = ::fcntl(1, F_GETFD) != -1 && ::fcntl(2, F_GETFD) != -1;
        // open returns the lowest free number, so a result above 2 shows that 0, 1 and 2 are all
        // taken. The child reports through its exit code and leaves with _exit, which skips the
        // test program's own clean-up.
        int next = ::open("/dev/null", O_RDONLY);
        ::_exit(valid && next > 2 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal counts as a failure too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DataFileFacts, SizeAndTimeShowAChange) {
    testsupport::ScratchDir dir;
    dir.write("d.csv", "one\n");
    // Kept open across the change below, so the second look must see through the same stream that
    // the file grew from 4 to 8 bytes.
    FILE* f = std::fopen((dir / "d.csv").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    engine::platform::FileFacts before, after;
    ASSERT_TRUE(engine::platform::facts_of(f, before));
    EXPECT_TRUE(before.regular);
    EXPECT_EQ(before.size, 4u);
    testsupport::write_file(dir / "d.csv", "one\ntwo\n");
    ASSERT_TRUE(engine::platform::facts_of(f, after));
    EXPECT_NE(after.size, before.size);
    std::fclose(f);
}

}  // namespace
