// What the fault sweeps share: the families of calls the fault library
// counts, how many of each a run made, the figures of a sweep, running its
// jobs side by side, and the report of the runs that broke a promise.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace faultsweep {

inline const char* const kFamilies[] = {"write", "fsync", "rename", "read", "open", "close", "unlink", "malloc"};

// The number of calls of a family in the last "counts" line of a fault log.
inline unsigned long count_of(const std::string& log, const std::string& family) {
    std::size_t at = log.rfind("counts ");
    if (at == std::string::npos) return 0;
    std::size_t k = log.find(" " + family + "=", at);
    return k == std::string::npos ? 0 : std::stoul(log.substr(k + family.size() + 2));
}

struct Figures {
    unsigned long points = 0, same = 0, failed = 0, broken = 0;
};

inline void print_figures_header(int label_width) {
    std::printf("%-24s %-*s %7s %7s %7s %7s\n", "scenario", label_width, "fault", "points", "same", "failed",
                "broken");
}

inline void print_figures(const char* scenario, int label_width, const std::string& label, const Figures& f) {
    std::printf("%-24s %-*s %7lu %7lu %7lu %7lu\n", scenario, label_width, label.c_str(), f.points, f.same, f.failed,
                f.broken);
}

// Calls job(i) for each i below count, on `workers` threads.
inline void run_jobs(std::size_t count, int workers, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) job(i);
        });
    for (std::thread& t : pool) t.join();
}

// Fails the test with the first broken runs; the whole list goes beside the
// test, for reading at leisure.
inline void expect_none_broken(std::vector<std::string> violations, const std::string& list_file) {
    std::sort(violations.begin(), violations.end());
    std::string shown, all;
    for (std::size_t i = 0; i < violations.size(); ++i) (i < 40 ? shown : all) += violations[i] + "\n";
    if (!violations.empty()) testsupport::write_file(list_file, shown + all);
    EXPECT_TRUE(violations.empty()) << violations.size() << " broken runs, first ones:\n" << shown;
}

}  // namespace faultsweep
