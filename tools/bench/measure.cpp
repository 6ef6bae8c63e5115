// measure RUNS CMD ARGS...: runs a command RUNS times with its output
// discarded and prints "<median seconds> <peak KiB>" (peak over all runs).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure RUNS CMD [ARGS...]\n");
        return 2;
    }
    // Text that is not a number gives 0 from atoi, and zero or negative counts are raised to 1, so
    // the median below has at least one time to pick from.
    int runs = std::max(1, std::atoi(argv[1]));
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        struct rusage ru {};
        // wait4 reports the usage of this one child, so each run has its own peak; getrusage would
        // give a figure over all children so far.
        wait4(pid, &status, 0, &ru);
        auto t1 = std::chrono::steady_clock::now();
        // 127 is what the child exits with when execv fails, so a command that itself exits with
        // 127 counts as failed too. Other exit codes are accepted and timed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
            std::fprintf(stderr, "measure: %s failed\n", argv[2]);
            return 1;
        }
        times.push_back(std::chrono::duration<double>(t1 - t0).count());
        peak = std::max(peak, ru.ru_maxrss);
    }
    std::sort(times.begin(), times.end());
    // With an even count this is the upper of the two middle times: 4 runs print index 2, the
    // third fastest.
    std::printf("%.4f %ld\n", times[times.size() / 2], peak);
    return 0;
}
