/*
 * Folds validated lines one at a time into the run's output files, totals and rule counts. take()
 * holds back each stream's bytes as a view, which grows while later lines lie next to it in
 * memory, and flush() writes what is held. A caller asks limit_reached() before each take() and
 * flushes before the memory behind the views is reused.
 */
#include "lines/line_merge.hpp"

#include <cstring>

#include "driver/failures.hpp"

namespace engine {
namespace {

constexpr char kErrorLimitExceeded[] = "\nThe maximum number of errors has been exceeded.\nProcessing will be terminated.\n";

// A null stream drops its bytes.
void write_bytes(FILE* out, std::string_view bytes) {
    if (!out || bytes.empty()) return;
    // Most lines add one progress mark, for which putc is far cheaper.
    if (bytes.size() == 1)
        std::putc(bytes[0], out);
    else
        std::fwrite(bytes.data(), 1, bytes.size(), out);
}

}  // namespace

// The result only points into the context's buffers, so it holds no longer than they do;
// structure_errors and institution are left for the caller to set.
LineResult line_result(const LineContext& line) {
    LineResult r;
    r.bytes[kErrorLines] = line.out.error_lines;
    r.bytes[kErrorsFile] = line.out.errors;
    r.bytes[kWarningsFile] = line.out.warnings;
    r.bytes[kDump] = line.out.dump;
    r.bytes[kConsole] = line.out.console;
    r.hits = line.hits.data();
    r.hit_count = line.hits.size();
    r.errors = line.errors;
    r.warnings = line.warnings;
    r.checksum = line.checksum;
    r.warnings_notice = line.warnings_notice;
    return r;
}

// A maximum of 0 means no limit.
bool RunMerge::limit_reached() const {
    const uint32_t most = run_.settings().max_errors;
    return most != 0 && run_.totals.errors >= most;
}

void RunMerge::take(const LineResult& line) {
    if (!line.structure_errors.empty()) [[unlikely]] {
        // As the single-threaded loop reports them: after every earlier line's bytes.
        flush();
        std::string_view kept = line.structure_errors;
        // Each pass drops one message and its NUL: "a\0bc\0" loses 2 bytes, then 3.
        while (!kept.empty()) {
            structure_error(run_, kept.data());  // each ends in its NUL
            kept.remove_prefix(std::strlen(kept.data()) + 1);
        }
    }
    for (int s = 0; s < kStreams; ++s) {
        std::string_view& p = pending_[s];
        const std::string_view b = line.bytes[s];
        if (b.empty()) continue;
        // Lines of 10 and 5 bytes lying back to back in a chunk's buffer become one write of 15; a
        // gap writes out the held bytes first.
        if (!p.empty() && p.data() + p.size() == b.data()) {
            p = std::string_view(p.data(), p.size() + b.size());
            continue;
        }
        write_bytes(stream(static_cast<OutputStream>(s)), p);
        p = b;
    }
    RunTotals& totals = run_.totals;
    totals.errors += line.errors;
    totals.warnings += line.warnings;
    // Assigned, not or-ed, because the line carries the state it left behind.
    totals.warnings_notice = line.warnings_notice;
    totals.checksum ^= line.checksum;
    for (size_t k = 0; k < line.hit_count; ++k) {
        totals.rule_hits[line.hits[k].row] += 1;
        totals.rule_severity[line.hits[k].row] = line.hits[k].severity;
    }
    if (line.institution) std::memcpy(run_.institution, line.institution, sizeof run_.institution);
    ++run_.records;
    ++run_.line_being_read;
    // Only data structure errors change these while lines are read.
    if (run_.files.info.changed()) run_.files.info.save_if_due();
    run_.held_err.flush_if_due();
    // With a maximum of 5, a line taking the total from 4 to 5 prints nothing, though
    // limit_reached() then bars the next; one taking it to 6 prints the message, after its own
    // bytes.
    const uint32_t most = run_.settings().max_errors;
    if (most != 0 && totals.errors > most) {
        flush();
        run_.tell("%s", kErrorLimitExceeded);
    }
}

void RunMerge::flush() {
    // Called after every line of the single-threaded loop, which mostly has nothing to write.
    for (int s = 0; s < kStreams; ++s) {
        if (pending_[s].empty()) continue;
        write_bytes(stream(static_cast<OutputStream>(s)), pending_[s]);
        // Without the reset, a second flush would write the same bytes again.
        pending_[s] = {};
    }
}

FILE* RunMerge::stream(OutputStream s) const {
    switch (s) {
        case kErrorLines:
            return run_.files.error_out;
        case kErrorsFile:
            return run_.files.errors;
        case kWarningsFile:
            return run_.files.warnings;
        case kDump:
            return run_.files.dump;
        default:
            return run_.con.out;
    }
}

}  // namespace engine
