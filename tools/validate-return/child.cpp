#include "child.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vr {
namespace {

// Owns one descriptor and closes it once, so the early returns in run_child leak none. reset may
// be called again without harm.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

ChildResult run_child(Interrupt& interrupt, const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                      const std::filesystem::path& stderr_file,
                      const std::function<void(std::string_view)>& on_output) {
    ChildResult result;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Every descriptor is close-on-exec, so children started side by side
    // never hold each other's pipes open.
    Fd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd err(::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // Standard output goes through a pipe to on_output, or to /dev/null.
    int ends[2] = {-1, -1};
    if (in.get() < 0 || err.get() < 0 ||
        (on_output ? ::pipe2(ends, O_CLOEXEC) != 0 : (ends[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC)) < 0)) {
        result.failure = errno_text("cannot prepare the run");
        return result;
    }
    Fd read_end(ends[0]), write_end(ends[1]);
    // Room for a large run's progress rows, so that the program seldom
    // waits for them to be read; a smaller pipe only costs time.
    if (on_output) ::fcntl(write_end.get(), F_SETPIPE_SZ, 1 << 20);
    // Reports a failed exec back to the parent.
    int status_ends[2];
    if (::pipe2(status_ends, O_CLOEXEC) != 0) {
        result.failure = errno_text("cannot prepare the run");
        return result;
    }
    Fd status_read(status_ends[0]), status_write(status_ends[1]);

    const char* dir = cwd.c_str();
    const pid_t parent = ::getpid();
    // The child borrows this process's memory until its exec, so none of
    // it is copied; this thread waits until then.
    pid_t pid = ::vfork();
    if (pid < 0) {
        result.failure = errno_text(("cannot start " + argv[0]).c_str());
        return result;
    }
    if (pid == 0) {
        // Only system calls between vfork and exec: all else here is this
        // process's own memory.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &standard, nullptr);
        // A child must not outlive a validate-return that was killed.
        int failed = 0;
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            failed = ESRCH;
        else if (::chdir(dir) != 0 || ::dup2(in.get(), 0) < 0 || ::dup2(write_end.get(), 1) < 0 ||
            ::dup2(err.get(), 2) < 0) {
            failed = errno;
        } else {
            ::execv(args[0], args.data());
            failed = errno;
        }
        [[maybe_unused]] ssize_t w = ::write(status_write.get(), &failed, sizeof failed);
        ::_exit(127);
    }
    interrupt.track_child(pid);
    write_end.reset();
    status_write.reset();

    char buf[1 << 16];
    while (read_end.get() >= 0) {
        ssize_t n = ::read(read_end.get(), buf, sizeof buf);
        if (n > 0) {
            on_output(std::string_view(buf, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    int failed = 0;
    ssize_t got;
    do got = ::read(status_read.get(), &failed, sizeof failed);
    while (got < 0 && errno == EINTR);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    interrupt.untrack_child(pid);
    if (got == static_cast<ssize_t>(sizeof failed)) {
        result.failure = std::string("cannot start ") + argv[0] + ": " + std::strerror(failed);
        return result;
    }
    result.started = true;
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

}  // namespace vr
