// Files removed on threads of their own while their caller goes on.
// Freeing a large file's cached pages takes a while, and files are freed
// faster side by side than one after another.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vr {

class SideRemoval {
public:
    // Starts removing them; small files go in batches, so that a thread
    // always has enough to free to be worth it.
    explicit SideRemoval(std::vector<std::filesystem::path> files);
    ~SideRemoval();  // waits until they are gone
    SideRemoval(const SideRemoval&) = delete;
    SideRemoval& operator=(const SideRemoval&) = delete;

private:
    std::vector<std::filesystem::path> files_;
    std::vector<std::vector<const std::filesystem::path*>> batches_;
    std::vector<std::thread> threads_;
};

// Frees, on a few threads of its own, the pages of files read front to back,
// behind their reader: what was read is not read again, and the removal of
// the files then has little left to free. A file system that cannot free
// part of a file leaves it all to the removal.
class FreedBehind {
public:
    explicit FreedBehind(std::vector<int> fds);  // written to, as fallocate needs
    ~FreedBehind();                              // stops, the rest left to the removal
    FreedBehind(const FreedBehind&) = delete;
    FreedBehind& operator=(const FreedBehind&) = delete;

    // Everything of file (its place among fds) before offset has been read.
    void read_to(std::size_t file, std::uint64_t offset);

private:
    void run();

    const std::vector<int> fds_;
    std::vector<std::uint64_t> read_, freed_;  // read_ ahead of freed_ by the reader
    std::vector<bool> busy_;                   // being freed
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Frees the pages of a file that nothing is to read while its writer still
// writes it: freeing a large file's cached pages takes about as long as
// writing them, and done behind the writer it is not all left for the end.
// Its lines are then gone: whoever wants them after all must write them
// again.
class FreedAsWritten {
public:
    explicit FreedAsWritten(std::filesystem::path file) : file_(std::move(file)) {}
    ~FreedAsWritten() { close(); }
    FreedAsWritten(const FreedAsWritten&) = delete;
    FreedAsWritten& operator=(const FreedAsWritten&) = delete;

    // What the file holds so far, in whole pages, is freed. A file that is
    // not a regular one of this one name, or cannot be freed in part, is
    // left alone from then on.
    void written() noexcept;
    // Once the writer is done: the rest goes with the file's removal.
    void close() noexcept;
    // Whether any of its pages may be gone.
    bool freed() const noexcept { return tried_; }

private:
    std::filesystem::path file_;
    int fd_ = -1;
    bool left_alone_ = false;
    bool tried_ = false;
    std::uint64_t freed_to_ = 0;
};

// Removes them side by side, the caller taking a share, and returns once
// they are gone.
void remove_side_by_side(const std::vector<std::filesystem::path>& files);

}  // namespace vr
