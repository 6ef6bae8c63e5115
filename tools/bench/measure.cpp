// measure RUNS CMD ARGS...: runs a command RUNS times with its output
// discarded and prints "<median seconds> <peak KiB> <own peak KiB>": the
// peak over all runs of the command or any child it waited for, then of the
// command's own process alone.
//
// measure --pair RUNS DIR_A [--remove NAME]... CMD_A ARGS... --then CMD_B
// ARGS...: runs A (in DIR_A) and B side by side, RUNS times each, and
// prints "<median A> <median B> <median of B/A> <peak A> <peak B> <own peak
// B>". The machine's speed drifts from minute to minute; a ratio taken run
// by run against its neighbour does not. The two take turns to go first. Each NAME in DIR_A is removed,
// untimed, before each run of A, so that A starts as B's child does: a large
// file that A would truncate costs it time B does not pay.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    long peak = 0;      // KiB, the command and the children it waited for
    long own_peak = 0;  // KiB, the command's own process
    bool ok = false;
};

long own_high_water(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    long kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            kib = std::atol(line + 6);
            break;
        }
    }
    std::fclose(f);
    return kib;
}

Run run_once(const char* dir, char** argv) {
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (dir && chdir(dir) != 0) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    if (pid < 0) return r;
    // The high-water mark only rises, so the last look before the end holds
    // the peak; a look every millisecond costs the command nothing it notices.
    std::atomic<bool> ended{false};
    std::atomic<long> own{0};
    std::thread watch([&] {
        while (!ended.load()) {
            const long now = own_high_water(pid);
            if (now > own.load()) own.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    const auto t1 = std::chrono::steady_clock::now();
    ended.store(true);
    watch.join();
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.peak = ru.ru_maxrss;
    r.own_peak = own.load();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) != 127;
    if (!r.ok) std::fprintf(stderr, "measure: %s failed\n", argv[0]);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && std::string(argv[1]) == "--pair") {
        const int runs = std::max(1, std::atoi(argv[2]));
        const char* dir_a = argv[3];
        std::vector<std::string> remove;
        int at = 4;
        while (at + 1 < argc && std::string(argv[at]) == "--remove") {
            remove.push_back(std::string(dir_a) + "/" + argv[at + 1]);
            at += 2;
        }
        char** a = argv + at;
        char** b = nullptr;
        for (int i = at; i < argc; ++i) {
            if (std::string(argv[i]) == "--then") {
                argv[i] = nullptr;  // ends A's arguments
                b = argv + i + 1;
                break;
            }
        }
        if (!b || !*a || !*b) {
            std::fprintf(stderr, "usage: measure --pair RUNS DIR_A [--remove NAME]... CMD_A [ARGS...] --then CMD_B [ARGS...]\n");
            return 2;
        }
        std::vector<double> ta, tb, ratio;
        long peak_a = 0, peak_b = 0, own_b = 0;
        for (int i = 0; i < runs; ++i) {
            // Every other pair runs B first: a run can leave the next one a
            // warmer cache or a busier disk, and that must not favour one side.
            const auto run_a = [&] {
                for (const std::string& name : remove) unlink(name.c_str());
                return run_once(dir_a, a);
            };
            Run ra, rb;
            if (i % 2 == 0) {
                ra = run_a();
                rb = run_once(nullptr, b);
            } else {
                rb = run_once(nullptr, b);
                ra = run_a();
            }
            if (!ra.ok || !rb.ok) return 1;
            ta.push_back(ra.seconds);
            tb.push_back(rb.seconds);
            ratio.push_back(rb.seconds / ra.seconds);
            peak_a = std::max(peak_a, ra.peak);
            peak_b = std::max(peak_b, rb.peak);
            own_b = std::max(own_b, rb.own_peak);
        }
        std::printf("%.4f %.4f %.3f %ld %ld %ld\n", median(ta), median(tb), median(ratio), peak_a, peak_b, own_b);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure RUNS CMD [ARGS...]\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<double> times;
    long peak = 0, own = 0;
    for (int i = 0; i < runs; ++i) {
        const Run r = run_once(nullptr, argv + 2);
        if (!r.ok) return 1;
        times.push_back(r.seconds);
        peak = std::max(peak, r.peak);
        own = std::max(own, r.own_peak);
    }
    std::printf("%.4f %ld %ld\n", median(times), peak, own);
    return 0;
}
