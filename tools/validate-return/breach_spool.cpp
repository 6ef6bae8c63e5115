#include "breach_spool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <sys/sendfile.h>
#endif

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "in_order.hpp"
#include "run_loader.hpp"

namespace vr {

struct BreachSpool::Engine {
    virtual ~Engine() = default;
    virtual bool take(const runfiles::Piece& piece) = 0;
    virtual std::optional<FollowedBreaches> finish(bool whole) = 0;
};

namespace {

// Threads that format beside the program: it keeps few of its own busy
// while it writes, and more would only take the cores it needs.
constexpr unsigned kMostThreads = 8;

// The pieces of one form (Piece, Carry as write_in_pieces takes them):
// formatted on a few threads, written in order by whichever thread
// finishes the piece next due.
template <class Piece, class Carry>
class SpoolOf final : public BreachSpool::Engine {
public:
    SpoolOf(const SpoolSetup& setup, Carry carry) : setup_(setup), name_(visible_name(setup.file)), carry_(carry) {}

    ~SpoolOf() override {
        stop_threads();
        if (fd_ >= 0) ::close(fd_);
    }

    bool take(const runfiles::Piece& piece) override {
        if (!started_ && !start(piece)) return fail();
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return failed_ || queue_.size() + done_.size() < kAhead; });
        if (failed_) return false;
        queue_.push_back({next_in_++, piece});
        lock.unlock();
        work_.notify_one();
        return true;
    }

    std::optional<FollowedBreaches> finish(bool whole) override {
        stop_threads();
        const bool ok = whole && !failed_ && done_.empty() && next_out_ == next_in_ && fd_ >= 0 && ::close(fd_) == 0;
        fd_ = -1;
        if (!ok) {
            std::error_code ec;
            std::filesystem::remove(setup_.spool, ec);
            return std::nullopt;
        }
        FollowedBreaches f{setup_.form, setup_.spool, setup_.error_file, setup_.data.path, carry_.any, {}};
        if constexpr (std::is_same_v<Carry, TextCarry>) f.rules = carry_.rules.largest();
        return f;
    }

private:
    static constexpr std::size_t kAhead = 2 * kMostThreads;

    struct Job {
        std::size_t number;
        runfiles::Piece piece;
    };

    static std::string visible_name(const std::string& file) {
        std::string name;
        put_visible(name, file);
        return name;
    }

    // The first stretch holds the header, which says the layout of the rest.
    bool start(const runfiles::Piece& first) {
        started_ = true;
        try {
            source_ = {setup_.error_file.string(), true, false};
            struct Nothing : runfiles::LineVisitor {
                void line(const runfiles::ErrorLine&) override {}
            } nothing;
            if (first.begin != 0) return false;
            runfiles::read_comma_piece(source_, first, nothing, &source_.contract);
            if constexpr (std::is_same_v<Piece, TextPiece>) lists_.emplace(setup_.refs, setup_.data.program);
            fd_ = ::open(setup_.spool.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd_ < 0) return false;
            const unsigned threads = std::min(kMostThreads, runfiles::piece_threads(kMostThreads));
            for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
        } catch (const std::exception&) {
            return false;
        }
        return !threads_.empty();
    }

    bool fail() {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        room_.notify_all();
        return false;
    }

    // A piece for breaches; with breaches false, one that holds none.
    Piece make(bool breaches) {
        if constexpr (std::is_same_v<Piece, TextPiece>) {
            if (!breaches) return TextPiece{{}, true, &name_, nullptr, Columns(std::nullopt), {}, false};
            return TextPiece{{}, true, &name_, &*lists_, Columns(setup_.data, starts(), 0), {}, false};
        } else {
            return PlainPiece{{}, true, setup_.form == Format::csv ? csv_breach : json_breach, &setup_.file, false};
        }
    }

    // Where the data file's lines start, found once a piece needs them: a
    // run without breaches never does.
    const LineStarts* starts() {
        if (setup_.data.layout != Layout::comma) return nullptr;
        std::call_once(starts_found_, [&] { starts_.emplace(setup_.data.path); });
        return &*starts_;
    }

    // Whatever fails here (memory, say) leaves the file to be read back after the run.
    void work() {
        try {
            work_on();
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
            room_.notify_all();
            work_.notify_all();
        }
    }

    void work_on() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [&] { return closing_ || failed_ || !queue_.empty(); });
                if (failed_ || queue_.empty()) return;
                job = queue_.front();
                queue_.erase(queue_.begin());
            }
            std::optional<Piece> piece;
            const bool whole = runfiles::for_each_line_in(report_, source_, job.piece, [&](const runfiles::ErrorLine& b) {
                if (!piece) {
                    piece.emplace(make(true));
                    piece->text.reserve(runfiles::kPieceBytes + runfiles::kPieceBytes / 2);
                }
                piece->add(b);
            });
            if (!piece) piece.emplace(make(false));
            std::unique_lock<std::mutex> lock(mutex_);
            if (!whole) {
                failed_ = true;
            } else {
                done_.emplace(job.number, std::move(*piece));
                write_due(lock);
            }
            room_.notify_all();
            if (failed_) work_.notify_all();
        }
    }

    // Writes the pieces now due, the lock let go while writing.
    void write_due(std::unique_lock<std::mutex>& lock) {
        if (writing_) return;
        writing_ = true;
        for (auto it = done_.find(next_out_); !failed_ && it != done_.end(); it = done_.find(next_out_)) {
            Piece piece = std::move(it->second);
            done_.erase(it);
            lock.unlock();
            bool ok = carry_.fits(piece);
            if (ok) ok = write_all(carry_.take(piece));
            lock.lock();
            if (!ok) failed_ = true;
            ++next_out_;
            room_.notify_all();
        }
        writing_ = false;
    }

    bool write_all(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::write(fd_, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void stop_threads() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }

    const SpoolSetup setup_;
    const std::string name_;
    runfiles::RunReport report_;  // none of its lines left out
    runfiles::LineSource source_;
    std::once_flag starts_found_;
    std::optional<LineStarts> starts_;
    std::optional<CodeLists> lists_;
    int fd_ = -1;
    bool started_ = false;

    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::vector<Job> queue_;
    std::map<std::size_t, Piece> done_;
    std::size_t next_in_ = 0, next_out_ = 0;
    bool closing_ = false, failed_ = false, writing_ = false;
    Carry carry_;  // written by the one thread writing
    std::vector<std::thread> threads_;
};

}  // namespace

BreachSpool::BreachSpool(const SpoolSetup& setup) {
    switch (setup.form) {
        case Format::text:
            engine_ = std::make_unique<SpoolOf<TextPiece, TextCarry>>(setup, TextCarry{});
            break;
        case Format::csv:
            engine_ = std::make_unique<SpoolOf<PlainPiece, PlainCarry>>(setup, PlainCarry{});
            break;
        case Format::json:
            engine_ = std::make_unique<SpoolOf<PlainPiece, JsonCarry>>(setup, JsonCarry{});
            break;
    }
}

BreachSpool::~BreachSpool() = default;

bool copy_spool(std::ostream& out, int out_fd, const std::filesystem::path& spool) {
    const int in = ::open(spool.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return false;
    }
    off_t at = 0;
#ifndef __EMSCRIPTEN__
    if (out_fd >= 0 && out.flush()) {
        while (at < st.st_size) {
            const ssize_t n = ::sendfile(out_fd, in, &at, static_cast<std::size_t>(st.st_size - at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
        }
        // Part written and the rest refused: the stream could do no better.
        if (at != 0 && at != st.st_size) out.setstate(std::ios::badbit);
    }
#else
    (void)out_fd;
#endif
    if (at == 0) {
        std::vector<char> block(1 << 20);
        for (;;) {
            const ssize_t n = ::pread(in, block.data(), block.size(), at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) out.setstate(std::ios::badbit);
            if (n <= 0 || !out) break;
            out.write(block.data(), n);
            at += n;
        }
    }
    ::close(in);
    return true;
}

bool BreachSpool::take(const runfiles::Piece& piece) { return engine_->take(piece); }

std::optional<FollowedBreaches> BreachSpool::finish(bool whole) { return engine_->finish(whole); }

}  // namespace vr
