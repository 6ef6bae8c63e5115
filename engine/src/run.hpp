// Engine-internal: the objects of one run. A Run owns everything: the
// shared part every line reads and the line context of the single-threaded
// loop (line_context.hpp), its files, its totals and its console.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "files/platform_files.hpp"
#include "files/run_info_file.hpp"
#include "line_context.hpp"
#include "output/held_text.hpp"

namespace engine {

// Thrown to end the run early; engine_run turns it into the exit status
// after every file has been flushed and closed.
struct RunEnd {
    int status;
};

struct Console {
    FILE* out = stdout;
    FILE* err = stderr;
};

struct RunFiles {
    FILE* data = nullptr;
    FILE* error_out = nullptr;  // error file, or the console's error stream in batch mode
    FILE* dump = nullptr;
    FILE* long_texts = nullptr;
    FILE* summary = nullptr;
    FILE* errors = nullptr;
    FILE* warnings = nullptr;
    RunInfoFile info;  // locked from start to end
    FileLock dump_lock;
    std::string summary_name, errors_name, warnings_name;
    // Where "No errors" and "No Warnings" were written, so a run that fails
    // after writing them can take them back; -1 when not written.
    long summary_claim = -1, errors_claim = -1, warnings_claim = -1;
    // The data file's size and time when opened, when it is a regular file.
    platform::FileFacts data_facts;
    bool data_facts_known = false;
    // stdio buffers of the output streams, each freed once its stream closes.
    std::vector<std::pair<FILE*, std::unique_ptr<char[]>>> stream_buffers;
};

// 64 bits wide: no count of a huge file may wrap.
struct RunTotals {
    uint64_t errors = 0;
    uint64_t warnings = 0;
    bool warnings_notice = false;
    std::vector<uint64_t> rule_hits;      // by catalogue row
    std::vector<uint32_t> rule_severity;  // the severity last raised, by row
    uint8_t checksum = 0;
};

struct Run {
    Run(const RecordDef& def, const Console& console, ReferenceTables* shared_tables = nullptr);

    const RunSettings& settings() const { return shared.settings; }
    // Console text for a person, on the output and the error stream; batch
    // mode serves a program, so it has none of it.
    [[gnu::format(printf, 2, 3)]] void tell(const char* format, ...) const;
    [[gnu::format(printf, 2, 3)]] void complain(const char* format, ...);

    Console con;
    // The error stream's text of data structure errors under -y; whatever
    // else writes to that stream flushes it first.
    HeldText held_err{con.err};
    std::string program_name;
    RunShared shared;
    RunFiles files;
    RunTotals totals;
    LineContext line;
    // The line being read, from 1; 0 while none is, before the first and
    // once reading ends.
    unsigned long line_being_read = 0;
    // The lines merged so far: the count of records the end of the run reports.
    unsigned long records = 0;
    std::time_t start_time = 0;
    std::time_t end_time = 0;
    // A data structure error's lines, built here so that a run with one on
    // every line allocates nothing more.
    std::string structure_text;
    char institution[5] = {};
    char long_buf[600] = {};
};

}  // namespace engine
