// validate-return under signals: whatever it waits for, the first SIGINT,
// SIGTERM or SIGHUP ends it with its children and its temporary folder, and
// a SIGKILL takes its children with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ScratchDir;
using Clock = std::chrono::steady_clock;

// A validate-return running in the background, its standard input from
// stdin_fd (or /dev/null), its output into files of dir.
class Running {
public:
    // tmp: the folder for its private folders in place of the shared one.
    Running(const ScratchDir& dir, std::vector<std::string> args, int stdin_fd = -1, const char* tmp = nullptr) {
        args.insert(args.begin(), "validate-return");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.path().c_str()) != 0 || (tmp && ::setenv("TMPDIR", tmp, 1) != 0)) ::_exit(127);
            int in = stdin_fd >= 0 ? stdin_fd : ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            ::execv(VALIDATE_RETURN, argv.data());
            ::_exit(127);
        }
    }
    ~Running() {
        if (pid_ > 0 && status_ == kRunning) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

    // The exit status, or -1 for a signal, or kRunning when it did not end in time.
    int wait(std::chrono::seconds most) {
        const auto until = Clock::now() + most;
        while (status_ == kRunning && Clock::now() < until) {
            int w = 0;
            if (::waitpid(pid_, &w, WNOHANG) == pid_)
                status_ = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

    static constexpr int kRunning = -2;

private:
    pid_t pid_ = -1;
    int status_ = kRunning;
};

// The processes whose parent is pid, in any of its threads.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::istringstream in(testsupport::read_file(task.path() / "children"));
        for (pid_t child; in >> child;) out.push_back(child);
    }
    return out;
}

// Gone, or a zombie that nobody has reaped yet.
bool ended(pid_t pid) {
    const std::string stat = testsupport::read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
}

std::vector<std::string> temp_dirs_of(pid_t pid, const fs::path& tmp = fs::temp_directory_path()) {
    std::vector<std::string> out;
    const std::string prefix = "validate-return." + std::to_string(pid) + ".";
    for (const auto& e : fs::directory_iterator(tmp))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    return out;
}

TEST(ValidateReturnSignals, EveryWaitEndsAtTheFirstSignal) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool stdin_pipe;  // a pipe whose writer never writes or closes
    } cases[] = {
        {"FIFO data file without a writer", {"data.fifo"}, false},
        {"standard input that never ends", {"-"}, true},
        {"page into a FIFO without a reader", {"--html", "page.fifo", "clean.csv"}, false},
    };
    for (const Case& c : cases) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sig));
            ScratchDir dir;
            dir.copy_data("contract-sample.csv", "clean.csv");
            ASSERT_EQ(::mkfifo((dir / "data.fifo").c_str(), 0600), 0);
            ASSERT_EQ(::mkfifo((dir / "page.fifo").c_str(), 0600), 0);
            int ends[2] = {-1, -1};
            if (c.stdin_pipe) {
                ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            }
            Running run(dir, c.args, ends[0]);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(run.pid(), sig);
            const auto start = Clock::now();
            const int status = run.wait(std::chrono::seconds(10));
            EXPECT_EQ(status, 128 + sig) << dir.read("stderr.txt");
            // The fallback for steps that cannot be woken takes seconds; these all can.
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
            EXPECT_EQ(temp_dirs_of(run.pid()), std::vector<std::string>{});
            for (int fd : ends) {
                if (fd >= 0) ::close(fd);
            }
        }
    }
}

// A FIFO is read as standard input is: process substitution gives one.
TEST(ValidateReturnSignals, AFifoDataFileIsRead) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "data.fifo").c_str(), 0600), 0);
    std::thread feeder([&] {
        testsupport::write_file(dir / "data.fifo",
                                testsupport::read_file(fs::path(VALIDATOR_DATA_DIR) / "contract-sample.csv"));
    });
    Running run(dir, {"data.fifo"});
    EXPECT_EQ(run.wait(std::chrono::seconds(60)), 1);
    feeder.join();
    const std::string out = dir.read("stdout.txt");
    EXPECT_EQ(out.substr(0, out.find('\n')), "data.fifo: FAILED, 7 errors and 1 warning in 33 records");
}

#ifdef DATAGEN_PROGRAM
// A write to standard output that nobody reads cannot be woken: the run
// still ends, a little later, with its children and its folder.
TEST(ValidateReturnSignals, AResultNobodyReadsDoesNotHoldTheRun) {
    ScratchDir dir;
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "20000", "many.csv", "--breach-percent", "50"}).status,
              0);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const std::string err = (dir / "stderr.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::dup2(ends[1], 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        ::execl(VALIDATE_RETURN, "validate-return", "many.csv", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    // Until standard output is full and the run waits on it: the pipe holds
    // as much as it did a moment before.
    for (int queued = 0, before = -1; queued != before || queued < 4096;) {
        before = queued;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_EQ(::ioctl(ends[0], FIONREAD, &queued), 0);
        ASSERT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "ended before its output filled the pipe";
    }
    const std::vector<std::string> left = temp_dirs_of(pid);
    ::kill(pid, SIGTERM);
    int status = 0, got = 0;
    for (auto until = Clock::now() + std::chrono::seconds(15); got == 0 && Clock::now() < until;) {
        got = ::waitpid(pid, &status, WNOHANG);
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (got == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(ends[0]);
    ASSERT_NE(got, 0) << "still running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM);
    EXPECT_EQ(temp_dirs_of(pid), std::vector<std::string>{});
    EXPECT_EQ(left.size(), 1u);
}

// SIGKILL cannot be caught: the children go with it by their own death
// signal, and the next run removes the folder it left.
TEST(ValidateReturnSignals, AKilledRunTakesItsChildrenAndItsFolderGoesNextTime) {
    ScratchDir dir;
    ASSERT_EQ(dir.run(DATAGEN_PROGRAM, {"datagen", "93042", "400000", "big.csv", "--seed", "3"}).status, 0);
    // A folder of its own: any other run would take the folder of a killed one away.
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    Running run(dir, {"-q", "big.csv"}, -1, tmp.c_str());
    std::vector<pid_t> children;
    for (auto until = Clock::now() + std::chrono::seconds(20); children.empty() && Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        children = children_of(run.pid());
    }
    ASSERT_FALSE(children.empty()) << "no program was started";
    const std::vector<std::string> left = temp_dirs_of(run.pid(), tmp);
    ::kill(run.pid(), SIGKILL);
    EXPECT_EQ(run.wait(std::chrono::seconds(10)), -1);
    for (pid_t child : children) {
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!ended(child) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(ended(child)) << "child " << child << " still runs";
    }
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(fs::exists(left[0]));

    dir.copy_data("contract-sample.csv", "clean.csv");
    Running next(dir, {"-q", "clean.csv"}, -1, tmp.c_str());
    EXPECT_EQ(next.wait(std::chrono::seconds(20)), 1);
    EXPECT_FALSE(fs::exists(left[0]));
}
#endif

}  // namespace
