// The one merge of a validated line into the run's outputs and totals, for
// the single-threaded loop and the threads alike, so that the error limit
// and its message are decided in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "run.hpp"

namespace engine {

enum OutputStream { kErrorLines, kErrorsFile, kWarningsFile, kDump, kConsole, kStreams };

// A validated line as the merge takes it: its bytes for each stream and its
// counts.
struct LineResult {
    std::string_view bytes[kStreams];
    const RuleHit* hits = nullptr;
    size_t hit_count = 0;
    // Data structure errors a worker met, each ending in a NUL, which the
    // merge reports before the line's bytes; the single-threaded loop
    // reports its own as it meets them.
    std::string_view structure_errors;
    uint32_t errors = 0;
    uint32_t warnings = 0;
    uint8_t checksum = 0;
    bool warnings_notice = false;   // as the line left it
    const char* institution = nullptr;  // line 1's, four characters
};

// The line's output and counts as its context holds them.
LineResult line_result(const LineContext& line);

class RunMerge {
public:
    explicit RunMerge(Run& run) : run_(run) {}
    RunMerge(const RunMerge&) = delete;
    RunMerge& operator=(const RunMerge&) = delete;

    // The error limit is met: no further line may be taken.
    bool limit_reached() const;
    // Adds the next line to the run. Its bytes may wait until flush(), so
    // they must stay where they are until then; bytes that follow the last
    // line's in memory are written with them.
    void take(const LineResult& line);
    void flush();

private:
    FILE* stream(OutputStream s) const;

    Run& run_;
    std::string_view pending_[kStreams];
};

}  // namespace engine
