// One output file of a companion tool (a page, a JSON or CSV document) that
// is replaced whole or not at all.
//
// A target that names a regular file, or nothing yet, is written to an
// exclusive temporary beside it (O_EXCL|O_NOFOLLOW, named after the target
// and this process, so two runs never share one), synced, and renamed over
// the target by commit(). Until then the target keeps its old bytes; an
// object destroyed without commit() removes its temporary. A replaced file
// keeps its permission bits; a new one gets 0666 less the umask. The
// temporaries of runs that were killed (their process is gone) are removed
// when the next output of the same name is opened.
//
// A symlinked target replaces the file the link chain ends at, in that
// file's folder; the link itself stays a link. A target that is not a
// regular file (a device such as /dev/null, a FIFO, a socket, or any name
// under /dev or /proc, such as /dev/stdout) is written straight through and
// never replaced. A directory is refused.
//
// With a cancel descriptor, every blocking open and write (a FIFO nobody
// reads, say) also ends as soon as that descriptor becomes readable.
//
// Every failure throws OutputError, whose text names the target.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace common {

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OutputOptions {
    int cancel_fd = -1;  // readable: give up any blocked open or write
    // When set (a name on the target's disk): a large file replaced keeps
    // its bytes under this name too, for the caller to remove, so that the
    // rename does not wait while its pages are freed.
    std::filesystem::path keep_replaced;
};

// Drops from memory the cached pages of the regular file that an output of
// target would replace, leaving its bytes as they are: freeing a large
// file's pages when it is replaced takes a while, which a caller can spend
// beforehand, beside other work. Does nothing for anything else, or when
// the file cannot be opened.
void drop_cached(const std::filesystem::path& target) noexcept;

class AtomicOutput {
public:
    explicit AtomicOutput(const std::filesystem::path& target, OutputOptions options = {});
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    std::ostream& stream();
    // Everything written reaches the target, or the target is as it was.
    void commit();
    // False when the target is written straight through.
    bool replaces() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace common
