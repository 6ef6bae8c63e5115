#include "breach_spool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <sys/sendfile.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "in_order.hpp"
#include "run_loader.hpp"
#include "side_removal.hpp"
#include "write_all.hpp"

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
// formatted on a few threads, each writing what it formats to its own
// file, and taken in order, which says where each piece's text is.
template <class Piece, class Carry>
class SpoolOf final : public BreachSpool::Engine {
public:
    SpoolOf(const SpoolSetup& setup, Carry carry) : setup_(setup), name_(visible_name(setup.file)), carry_(carry) {}

    ~SpoolOf() override {
        stop_threads();
        for (int fd : fds_) ::close(fd);
    }

    bool take(const runfiles::Piece& piece) override {
        if (!started_ && !start(piece)) return fail();
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return failed_ || queue_.size() + done_.size() < kAhead; });
        if (failed_) return false;
        queue_.push_back({next_in_++, piece});
        lock.unlock();
        work_.notify_one();
        if (fds_.size() < next_in_) add_thread();
        return true;
    }

    std::optional<FollowedBreaches> finish(bool whole) override {
        stop_threads();
        // Handed back here, often while the program exits, rather than after.
        std::vector<std::string>().swap(rooms_);
        bool ok = whole && !failed_ && done_.empty() && next_out_ == next_in_ && !fds_.empty();
        for (int fd : fds_) ok = ::close(fd) == 0 && ok;
        fds_.clear();
        if (!ok) {
            std::error_code ec;
            for (const std::filesystem::path& f : files_) std::filesystem::remove(f, ec);
            return std::nullopt;
        }
        FollowedBreaches f{setup_.form, files_, std::move(segments_), setup_.error_file, setup_.data.path, carry_.any,
                           {}, {}, {}};
        if constexpr (std::is_same_v<Carry, TextCarry>) f.rules = carry_.rules.largest();
        return f;
    }

private:
    static constexpr std::size_t kAhead = 2 * kMostThreads;

    struct Job {
        std::size_t number = 0;
        runfiles::Piece piece;
    };
    // A formatted piece, its text already in its thread's file.
    struct Done {
        Piece piece;
        SpoolSegment segment;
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
            if (first.begin != 0) return false;
            runfiles::read_layout(source_, first);
            if constexpr (std::is_same_v<Piece, TextPiece>) lists_.emplace(setup_.refs, setup_.data.program);
            most_threads_ = std::min(kMostThreads, runfiles::piece_threads(kMostThreads));
            files_.reserve(most_threads_);
            fds_.reserve(most_threads_);
            written_.reserve(most_threads_);
            rooms_.reserve(most_threads_);
            add_thread();
        } catch (const std::exception&) {
            return false;
        }
        return !threads_.empty();
    }

    // A thread and its file for each stretch taken, up to the most: a short
    // error file (a clean run's holds its header alone) starts one.
    void add_thread() {
        const std::size_t t = fds_.size();
        if (t >= most_threads_) return;
        std::filesystem::path name = setup_.spool.string() + "." + std::to_string(t);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return;
        // Within what was reserved: no entry a thread uses moves.
        files_.push_back(std::move(name));
        fds_.push_back(fd);
        written_.push_back(0);
        rooms_.emplace_back();
        try {
            threads_.emplace_back([this, t] { work(t); });
        } catch (const std::system_error&) {
            // those started go on alone; this file stays empty
        }
    }

    bool fail() {
        std::lock_guard<std::mutex> lock(mutex_);
        set_failed();
        room_.notify_all();
        return false;
    }

    // A piece for breaches; with breaches false, one that holds none.
    Piece make(bool breaches) {
        if constexpr (std::is_same_v<Piece, TextPiece>) {
            if (!breaches) return TextPiece{{}, true, &name_, nullptr, Columns(std::nullopt), {}, false, {}};
            return TextPiece{{}, true, &name_, &*lists_, Columns(setup_.data, starts(), 0), {}, false, {}};
        } else {
            return PlainPiece{{}, true, setup_.form == Format::csv ? csv_breach : json_breach, &setup_.file, false};
        }
    }

    // Where the data file's lines start, found once a piece needs them: a
    // run without breaches never does.
    const LineStarts* starts() {
        if (setup_.data.layout != Layout::comma) return nullptr;
        // Not call_once: an exception (memory, say) must not pass through the C library.
        std::lock_guard<std::mutex> lock(starts_mutex_);
        if (!starts_ && setup_.marks.valid())
            starts_.emplace(setup_.data.path, setup_.marks.get());
        else if (!starts_)
            starts_.emplace(setup_.data.path);
        return &*starts_;
    }

    // Whatever fails here (memory, say) leaves the file to be read back after the run.
    void work(std::size_t thread) {
        try {
            work_on(thread);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            set_failed();
            room_.notify_all();
            work_.notify_all();
        }
    }

    void work_on(std::size_t thread) {
        // Each stretch's text is made in the same memory: a new block each
        // time would be faulted in page by page and handed back. It outlives
        // the thread: threads that end together, each handing back its
        // block, wait on one another for the process's memory map.
        std::string& room = rooms_[thread];
        CodeRules code_rules;  // and what the text's rules ask, from stretch to stretch
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [&] { return closing_ || failed_ || !queue_.empty(); });
                if (failed_ || queue_.empty()) return;
                job = queue_.front();
                queue_.pop_front();
            }
            std::optional<Piece> piece;
            const auto add = [&](const runfiles::ErrorLine& b) {
                if (!piece) {
                    piece.emplace(make(true));
                    piece->text = std::move(room);
                    piece->text.clear();
                    piece->text.reserve(runfiles::kPieceBytes + runfiles::kPieceBytes / 2);
                    if constexpr (std::is_same_v<Piece, TextPiece>) piece->code_rules = std::move(code_rules);
                }
                piece->add(b);
            };
            std::optional<report::MadeStretch> page;
            bool whole;
            if (setup_.page) {
                page.emplace();
                whole = read_both(job.piece, add, *page);
            } else {
                whole = runfiles::for_each_line_in(report_, source_, job.piece, add);
            }
            if (!piece) piece.emplace(make(false));
            const SpoolSegment segment{thread, written_[thread], piece->text.size()};
            const bool wrote = whole && write_all(fds_[thread], piece->text.data(), piece->text.size());
            written_[thread] += segment.length;
            room = std::move(piece->text);
            piece->text = std::string();
            if constexpr (std::is_same_v<Piece, TextPiece>) {
                if (piece->any) code_rules = std::move(piece->code_rules);  // a piece without breaches had none
            }
            // The page may refuse it and go on without it being noticed here:
            // the text stands alone.
            if (wrote && page) setup_.page->take_made(job.number, job.piece, source_.contract, std::move(*page));
            std::lock_guard<std::mutex> lock(mutex_);
            if (!wrote)
                set_failed();
            else
                done_.emplace(job.number, Done{std::move(*piece), segment});
            take_due();
            room_.notify_all();
            if (failed_) work_.notify_all();
        }
    }

    // A piece's lines for the text and the page both, read once, as
    // for_each_line_in reads them for a run that leaves no line out.
    template <class Add>
    bool read_both(const runfiles::Piece& piece, const Add& add, report::MadeStretch& page) const {
        struct Both final : runfiles::LineVisitor {
            Both(const Add& a, report::MadeStretch& p) : add(a), page(p) {}
            void line(const runfiles::ErrorLine& l) override {
                add(l);
                page.line(l);
            }
            void structure_error(runfiles::StructureError e) override {
                structure = true;
                page.structure_error(e);
            }
            void note(const std::string& text) override { page.note(text); }
            const Add& add;
            report::MadeStretch& page;
            bool structure = false;
        } both(add, page);
        runfiles::read_comma_piece(source_, piece, both, nullptr);
        return !both.structure;
    }

    // The lock held. Once this spool stops, no more of the page's stretches
    // are made: those waiting for one are let go.
    void set_failed() {
        failed_ = true;
        if (setup_.page) setup_.page->abandon();
    }

    // The pieces now due, taken in order; the lock held.
    void take_due() {
        for (auto it = done_.find(next_out_); !failed_ && it != done_.end(); it = done_.find(next_out_)) {
            Done& d = it->second;
            if (!carry_.fits(d.piece)) {
                set_failed();
                break;
            }
            const bool first = !carry_.any;
            carry_.take(d.piece);
            SpoolSegment segment = d.segment;
            // The first breach of the list has no comma before it.
            if constexpr (std::is_same_v<Carry, JsonCarry>) {
                if (first && segment.length) {
                    ++segment.offset;
                    --segment.length;
                }
            }
            if (segment.length) segments_.push_back(segment);
            done_.erase(it);
            ++next_out_;
        }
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
    std::mutex starts_mutex_;
    std::optional<LineStarts> starts_;
    std::optional<CodeLists> lists_;
    std::vector<std::filesystem::path> files_;
    std::vector<int> fds_;                  // one a thread, each written by its thread alone
    std::vector<std::uint64_t> written_;    // bytes in each
    std::vector<std::string> rooms_;        // the memory each formats in
    bool started_ = false;

    std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Job> queue_;
    std::map<std::size_t, Done> done_;
    std::size_t next_in_ = 0, next_out_ = 0;
    bool closing_ = false, failed_ = false;
    Carry carry_;
    std::vector<SpoolSegment> segments_;
    std::vector<std::thread> threads_;  // started and stopped by the thread that hands on the stretches
    unsigned most_threads_ = 1;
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

namespace {

// A pipe or a socket is sent the file's own pages, which stay in it until
// read; a file, a terminal or /dev/null takes a copy, or nothing, at once.
// Without a descriptor the stream takes a copy.
bool copies_what_it_is_sent(int fd) {
    struct stat st;
    if (fd < 0) return true;
    return ::fstat(fd, &st) == 0 && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
}

}  // namespace

bool copy_spool(std::ostream& out, int out_fd, const FollowedBreaches& spool) {
    std::vector<int> fds;
    const auto close_all = [&] {
        for (int fd : fds) ::close(fd);
    };
    for (const std::filesystem::path& f : spool.files) {
        const int fd = ::open(f.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            close_all();
            return false;
        }
        fds.push_back(fd);
    }
    // Once the spool's files are open, the error file and those spent are
    // not read again: their pages are freed while the breaches are copied out.
    // So are the spool's, behind the copy, unless the output holds on to
    // the pages it was sent: freeing part of a large page clears it first.
    std::optional<SideRemoval> freeing;
    std::optional<FreedBehind> behind;
    // A page written beside may not have read its first rows from the error file yet.
    const bool page_reads = spool.page_rows.valid() &&
                            spool.page_rows.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    // With nothing to copy out there is nothing to free beside: what is
    // spent goes at once, without threads to start for it.
    const bool any = std::any_of(spool.segments.begin(), spool.segments.end(),
                                 [](const SpoolSegment& s) { return s.length > 0; });
    try {
        std::vector<std::filesystem::path> spent = spool.spent;
        if (!page_reads) spent.push_back(spool.error_file);
        if (!any)
            for (const std::filesystem::path& f : spent) ::unlink(f.c_str());
        else
            freeing.emplace(std::move(spent));
        if (any && copies_what_it_is_sent(out_fd)) behind.emplace(fds);
    } catch (const std::bad_alloc&) {
        // they go with the run's folder
    }
    std::size_t next = 0;  // the segment to copy
#ifndef __EMSCRIPTEN__
    if (out_fd >= 0 && out.flush()) {
        bool sent = false;
        for (; next < spool.segments.size(); ++next) {
            const SpoolSegment& s = spool.segments[next];
            off_t at = static_cast<off_t>(s.offset);
            const off_t end = static_cast<off_t>(s.offset + s.length);
            while (at < end) {
                const ssize_t n = ::sendfile(out_fd, fds[s.file], &at, static_cast<std::size_t>(end - at));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                sent = true;
            }
            if (at == end) {
                if (behind) behind->read_to(s.file, s.offset + s.length);
                continue;
            }
            // Nothing sent yet: the stream may do better (a descriptor sendfile cannot write to).
            if (!sent) break;
            out.setstate(std::ios::badbit);
            next = spool.segments.size();
        }
    }
#else
    (void)out_fd;
#endif
    std::vector<char> block;
    for (; next < spool.segments.size() && out; ++next) {
        const SpoolSegment& s = spool.segments[next];
        if (block.empty()) block.resize(1 << 20);
        for (std::uint64_t at = s.offset, end = s.offset + s.length; at < end && out;) {
            const ssize_t n = ::pread(fds[s.file], block.data(), std::min<std::uint64_t>(block.size(), end - at),
                                      static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                out.setstate(std::ios::badbit);
                break;
            }
            out.write(block.data(), n);
            at += static_cast<std::uint64_t>(n);
        }
        if (behind && out) behind->read_to(s.file, s.offset + s.length);
    }
    behind.reset();
    close_all();
    // The run's folder goes once its breaches are written, and the error
    // file once a page written beside has read from it what it reads.
    std::optional<SideRemoval> error_file;
    if (page_reads) {
        spool.page_rows.wait();
        try {
            error_file.emplace(std::vector<std::filesystem::path>{spool.error_file});
        } catch (const std::bad_alloc&) {
            // it goes with the run's folder
        }
    }
    remove_side_by_side(spool.files);
    return true;
}

bool BreachSpool::take(const runfiles::Piece& piece) { return engine_->take(piece); }

std::optional<FollowedBreaches> BreachSpool::finish(bool whole) { return engine_->finish(whole); }

}  // namespace vr
