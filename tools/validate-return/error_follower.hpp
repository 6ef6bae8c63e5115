// Follows the error file a running program writes, line after line, and
// hands each stretch of complete lines on as it arrives, so that reading
// the run back is done by the time the program ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "line_sources.hpp"

namespace vr {

class ErrorFollower {
public:
    // consume is called on the follower's own thread with bytes [begin,
    // end) of the file, in file order, each stretch ending after a line end
    // (but the last, at the end of the file); false stops the following.
    using Consumer = std::function<bool(const runfiles::Piece&)>;
    // Stretches of about piece_bytes while the program runs.
    ErrorFollower(std::filesystem::path file, std::size_t piece_bytes, Consumer consume);
    ~ErrorFollower();  // stops, the rest unread
    ErrorFollower(const ErrorFollower&) = delete;
    ErrorFollower& operator=(const ErrorFollower&) = delete;

    // Once the program has ended: hands on the rest of the file. True when
    // every byte of the file now at its path was handed on and taken.
    bool finish();

private:
    void follow();
    // Hands on what has arrived; at the end, all of it.
    bool hand_on(bool at_end);

    const std::filesystem::path file_;
    const std::size_t piece_bytes_;
    const Consumer consume_;
    int fd_ = -1;
    std::uint64_t offset_ = 0;  // handed on up to here
    std::uint64_t seen_ = 0;    // the file's size at the last look
    bool whole_ = true;         // nothing refused, nothing lost
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ended_ = false, stop_ = false;
    std::thread thread_;
};

}  // namespace vr
