// The page's worker has no signals and no threads to watch for them: the
// page cancels a run by ending the whole worker.
#include "interrupt.hpp"

namespace vr {

Interrupt::Interrupt() {}
Interrupt::~Interrupt() {}

void Interrupt::request(int sig) {
    int none = 0;
    signal_.compare_exchange_strong(none, sig);
}

bool Interrupt::track_child(pid_t) {
    return !signal_;
}

void Interrupt::untrack_child(pid_t) {}

void Interrupt::track_dir(const std::filesystem::path& dir) {
    dirs_.insert(dir);
}

void Interrupt::untrack_dir(const std::filesystem::path& dir) {
    dirs_.erase(dir);
}

void Interrupt::finished() {
    finished_ = true;
}

}  // namespace vr
