#include "line_spool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#ifndef __EMSCRIPTEN__
#include <thread>
#endif

#include "html_values.hpp"
#include "in_order.hpp"
#include "line_element.hpp"

namespace fs = std::filesystem;

namespace report {
namespace {

// Around a line's rule in the spool. JSON text escapes control characters,
// so neither is ever part of an element.
constexpr char kPlaceStart = '\x01', kPlaceEnd = '\x02';

using RuleKey = std::pair<unsigned long, bool>;  // rule, warning

constexpr std::size_t kWaiting = 256;  // stretches handed on and not yet being read
constexpr std::size_t kMadeWaiting = 16;  // made and not yet taken in, each held whole

// One stretch of the error file, read.
struct Stretch {
    std::string text;  // its elements, each ended by '\n'
    runfiles::LineCounts counts;
    std::map<RuleKey, std::string> texts;  // each rule's text in its first line here
    bool whole = true;
};

class StretchReader : public runfiles::LineVisitor {
public:
    // s.texts may hold the rules' texts of the lines before the stretch.
    explicit StretchReader(Stretch& s) : s_(s) {}

    void line(const runfiles::ErrorLine& l) override {
        s_.counts.add(l, false);
        const RuleKey key{l.rule, l.warning()};
        auto it = s_.texts.find(key);
        if (it == s_.texts.end()) it = s_.texts.emplace(key, l.text).first;
        place_.assign(1, kPlaceStart);
        place_ += l.warning() ? 'w' : 'e';
        char digits[24];
        place_.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, l.rule).ptr - digits));
        place_ += kPlaceEnd;
        // Every line of a file has a contract identifier or none does.
        line_element(
            s_.text, l, [&](JsonText& e) { e.raw(place_); }, l.contract_id.has_value(), l.text != it->second,
            scratch_);
        s_.text += '\n';
    }
    // Their effect on the lines after them is for the whole file's reading to judge.
    void structure_error(runfiles::StructureError) override { s_.whole = false; }
    void note(const std::string&) override { s_.whole = false; }

private:
    Stretch& s_;
    std::string place_, scratch_;
};

Stretch read_stretch(const runfiles::LineSource& source, const runfiles::Piece& piece, bool* contract,
                     const std::map<RuleKey, std::string>& texts = {}) {
    Stretch s;
    s.texts = texts;
    StretchReader reader(s);
    runfiles::read_comma_piece(source, piece, reader, contract);
    return s;
}

[[noreturn]] void spool_fault() {
    throw std::runtime_error("the page's line data is not as it was written");
}

void read_range(std::string& text, int fd, std::uint64_t begin, std::uint64_t end) {
    text.resize(static_cast<std::size_t>(end - begin));
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(begin + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) spool_fault();
        got += static_cast<std::size_t>(n);
    }
}

// Each rule's place in the table as digits, as r.rule_index finds it, found
// for every line without a search of the table's map.
class Places {
public:
    explicit Places(const runfiles::RunReport& r) {
        std::size_t size = 16;
        while (size < 2 * 2 * r.rule_lookup.size()) size *= 2;
        slots_.resize(size);
        mask_ = size - 1;
        for (const auto& [key, index] : r.rule_lookup) {
            add(key.first, key.second, index);
            // A line's own figure may differ from its rule's severity.
            if (!r.rule_lookup.count({key.first, !key.second}))
                add(key.first, !key.second, r.rule_index(key.first, !key.second));
        }
    }

    struct Slot {
        unsigned long rule = 0;
        bool warning = false, used = false;
        unsigned char length = 0;
        char digits[23] = {};
    };

    // Nothing for a rule that is not in the table.
    const Slot* find(unsigned long rule, bool warning) const {
        for (std::size_t i = hash(rule, warning);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.rule == rule && s.warning == warning) return &s;
        }
    }

    std::size_t longest() const { return longest_; }

private:
    std::size_t hash(unsigned long rule, bool warning) const {
        return static_cast<std::size_t>(((rule * 2 + warning) * 0x9E3779B97F4A7C15ull) >> 40) & mask_;
    }
    void add(unsigned long rule, bool warning, long index) {
        if (index < 0) return;
        std::size_t i = hash(rule, warning);
        while (slots_[i].used) i = (i + 1) & mask_;
        Slot& s = slots_[i];
        s.rule = rule;
        s.warning = warning;
        s.used = true;
        s.length =
            static_cast<unsigned char>(std::to_chars(s.digits, s.digits + sizeof s.digits, index).ptr - s.digits);
        longest_ = std::max<std::size_t>(longest_, s.length);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0, longest_ = 0;
};

constexpr std::string_view kBlockOpen = "<script type=\"application/json\" class=\"line-data\">[";
constexpr std::string_view kBlockClose = "]</script>\n";

// The most bytes a stretch's blocks take: each element's line end becomes
// ",\n" and its mark (four bytes at least) its place's digits, and a block
// may open and close in it.
std::uint64_t most_bytes(const SpooledLines::Stretch& stretch, const Places& places) {
    const std::uint64_t bytes = stretch.end - stretch.begin, count = stretch.count;
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 48;
    if (stretch.end < stretch.begin || bytes > kLimit || count > kLimit) spool_fault();
    return bytes + count * (1 + places.longest()) +
           (count / kBlockLines + 1) * (kBlockOpen.size() + kBlockClose.size());
}

// One stretch's elements as the page's data blocks have them, written at
// out: each line's place filled in, and the blocks opened and closed every
// kBlockLines elements of the whole run. spool: room to read the stretch
// into. Returns the end of what it wrote, at most most_bytes past out.
char* stretch_blocks(char* out, int fd, const SpooledLines::Stretch& stretch, const Places& places,
                     unsigned long long total, std::string& spool) {
    if (stretch.first + stretch.count > total) spool_fault();
    read_range(spool, fd, stretch.begin, stretch.end);
    const auto put = [&out](const char* from, std::size_t n) {
        std::memcpy(out, from, n);
        out += n;
    };
    unsigned long long number = stretch.first;
    const char* p = spool.data();
    const char* const end = p + spool.size();
    while (p < end) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!line_end || number >= stretch.first + stretch.count) spool_fault();
        const char* at = static_cast<const char*>(std::memchr(p, kPlaceStart, static_cast<std::size_t>(line_end - p)));
        if (!at) spool_fault();
        const char* mark_end =
            static_cast<const char*>(std::memchr(at, kPlaceEnd, static_cast<std::size_t>(line_end - at)));
        if (!mark_end || mark_end < at + 3) spool_fault();
        unsigned long rule = 0;
        if (std::from_chars(at + 2, mark_end, rule).ptr != mark_end) spool_fault();
        const Places::Slot* place = places.find(rule, at[1] == 'w');
        if (!place) spool_fault();
        if (number % kBlockLines)
            put(",\n", 2);
        else
            put(kBlockOpen.data(), kBlockOpen.size());
        put(p, static_cast<std::size_t>(at - p));
        put(place->digits, place->length);
        put(mark_end + 1, static_cast<std::size_t>(line_end - mark_end - 1));
        if (++number % kBlockLines == 0) put(kBlockClose.data(), kBlockClose.size());
        p = line_end + 1;
    }
    if (number != stretch.first + stretch.count) spool_fault();
    return out;
}

}  // namespace

struct MadeStretch::Made {
    Stretch s;
    StretchReader reader{s};
};

MadeStretch::MadeStretch() : made_(std::make_unique<Made>()) {}
MadeStretch::~MadeStretch() = default;
MadeStretch::MadeStretch(MadeStretch&&) noexcept = default;
MadeStretch& MadeStretch::operator=(MadeStretch&&) noexcept = default;
void MadeStretch::line(const runfiles::ErrorLine& l) { made_->reader.line(l); }
void MadeStretch::structure_error(runfiles::StructureError e) { made_->reader.structure_error(e); }
void MadeStretch::note(const std::string& text) { made_->reader.note(text); }

struct LineSpool::State {
    runfiles::LineSource source;
    fs::path path;
    std::FILE* out = nullptr;
    unsigned threads = 0;
    std::atomic<bool> whole{true};
    std::uint64_t next_begin = 0;
    std::size_t handed = 0;

    // Taken in order by whichever thread has the turn.
    runfiles::LineCounts counts;
    std::map<RuleKey, std::string> texts;
    std::vector<SpooledLines::Stretch> places;
    std::uint64_t spooled = 0;  // bytes
    unsigned long long elements = 0;

    std::mutex mutex;
    std::condition_variable work, room, turn;
    std::deque<std::pair<std::size_t, runfiles::Piece>> jobs;
    std::size_t written = 0;  // stretches taken in
    bool stop = false;
    // Stretches made by callers, waiting for their turn; one caller at a time takes them in.
    struct Waiting {
        runfiles::Piece piece;
        std::unique_ptr<MadeStretch::Made> made;
    };
    std::map<std::size_t, Waiting> made;
    bool taking = false;
#ifndef __EMSCRIPTEN__
    std::vector<std::thread> pool;
#endif

    // A stretch after those before it.
    void take_in(Stretch& s, const runfiles::Piece& piece) {
        if (!s.whole) whole = false;
        if (!whole) return;
        // Each line's element was made against its rule's first text in its
        // stretch; where an earlier stretch had another, it is made again.
        const bool agree = std::all_of(s.texts.begin(), s.texts.end(), [&](const auto& t) {
            auto it = texts.find(t.first);
            return it == texts.end() || it->second == t.second;
        });
        if (!agree) {
            s = read_stretch(source, piece, nullptr, texts);
            if (!s.whole) {
                whole = false;
                return;
            }
        }
        for (auto& [key, text] : s.texts) texts.try_emplace(key, std::move(text));
        counts.add(s.counts);
        if (s.text.empty()) return;
        if (std::fwrite(s.text.data(), 1, s.text.size(), out) != s.text.size()) whole = false;
        places.push_back({spooled, spooled + s.text.size(), elements, s.counts.lines, piece});
        spooled += s.text.size();
        elements += s.counts.lines;
    }

    void worker() {
        for (;;) {
            std::pair<std::size_t, runfiles::Piece> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                work.wait(lock, [&] { return stop || !jobs.empty(); });
                if (jobs.empty()) return;
                job = jobs.front();
                jobs.pop_front();
            }
            room.notify_one();
            Stretch s;
            try {
                if (whole) s = read_stretch(source, job.second, nullptr);
            } catch (...) {
                s.whole = false;
            }
            {
                std::unique_lock<std::mutex> lock(mutex);
                turn.wait(lock, [&] { return written == job.first; });
            }
            try {
                take_in(s, job.second);
            } catch (...) {
                whole = false;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++written;
            }
            turn.notify_all();
        }
    }

    void start_pool() {
#ifndef __EMSCRIPTEN__
        try {
            for (unsigned t = 0; t < threads; ++t) pool.emplace_back([this] { worker(); });
        } catch (const std::exception&) {
            // The threads started go on; with none, each stretch is read as it comes.
        }
#endif
    }

    bool have_pool() const {
#ifndef __EMSCRIPTEN__
        return !pool.empty();
#else
        return false;
#endif
    }

    void stop_pool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        work.notify_all();
#ifndef __EMSCRIPTEN__
        for (std::thread& t : pool) t.join();
        pool.clear();
#endif
    }
};

LineSpool::LineSpool(fs::path error_file, fs::path spool, unsigned threads) : state_(std::make_unique<State>()) {
    state_->source = {error_file.string(), true, false};
    state_->path = std::move(spool);
    state_->threads = threads;
    state_->out = std::fopen(state_->path.c_str(), "wb");
    if (!state_->out) state_->whole = false;
}

LineSpool::~LineSpool() {
    state_->whole = false;  // what is left is not read
    state_->stop_pool();
    if (state_->out) std::fclose(state_->out);
}

bool LineSpool::take(const runfiles::Piece& piece) {
    State& s = *state_;
    if (!s.whole) return false;
    if (piece.begin != s.next_begin || piece.end <= piece.begin) {
        s.whole = false;
        return false;
    }
    s.next_begin = piece.end;
    if (s.handed == 0 || !s.have_pool()) {
        // The first holds the header, whose layout the others are read in.
        try {
            bool contract = s.source.contract;
            Stretch first = read_stretch(s.source, piece, s.handed == 0 ? &contract : nullptr);
            s.source.contract = contract;
            s.take_in(first, piece);
        } catch (...) {
            s.whole = false;
        }
        const bool first = s.handed == 0;
        s.written = ++s.handed;
        if (first && s.whole) s.start_pool();
        return s.whole;
    }
    try {
        std::unique_lock<std::mutex> lock(s.mutex);
        // A waiting stretch is only its place in the file: many may wait, so
        // that whoever hands them on seldom waits for this spool.
        s.room.wait(lock, [&] { return s.jobs.size() < kWaiting; });
        s.jobs.emplace_back(s.handed, piece);
        ++s.handed;
    } catch (...) {
        // Whoever hands the stretches on runs on a thread of its own.
        s.whole = false;
        return false;
    }
    s.work.notify_one();
    return s.whole;
}

bool LineSpool::take_made(std::size_t number, const runfiles::Piece& piece, bool contract, MadeStretch stretch) {
    State& s = *state_;
    if (!s.whole || !stretch.made_) return false;
    std::unique_lock<std::mutex> lock(s.mutex);
    // The stretch due is never kept waiting, so that those after it are
    // taken in; the others wait while too many are ahead of it.
    s.room.wait(lock, [&] { return !s.whole || number == s.handed || s.made.size() < kMadeWaiting; });
    if (!s.whole || number < s.handed) return false;
    if (number == 0) s.source.contract = contract;
    s.made.emplace(number, State::Waiting{piece, std::move(stretch.made_)});
    if (s.taking) return true;
    s.taking = true;
    for (auto it = s.made.find(s.handed); it != s.made.end() && s.whole; it = s.made.find(s.handed)) {
        State::Waiting due = std::move(it->second);
        s.made.erase(it);
        lock.unlock();
        try {
            if (due.piece.begin != s.next_begin || due.piece.end <= due.piece.begin) s.whole = false;
            s.next_begin = due.piece.end;
            s.take_in(due.made->s, due.piece);
        } catch (...) {
            s.whole = false;
        }
        lock.lock();
        ++s.handed;
        s.room.notify_all();
    }
    s.taking = false;
    if (!s.whole) {
        s.made.clear();
        s.room.notify_all();
    }
    return s.whole;
}

void LineSpool::abandon() {
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.whole = false;
    if (!s.taking) s.made.clear();
    s.room.notify_all();
}

std::optional<SpooledLines> LineSpool::finish() {
    State& s = *state_;
    s.stop_pool();
    if (!s.made.empty()) s.whole = false;
    if (s.out && std::fclose(s.out) != 0) s.whole = false;
    s.out = nullptr;
    std::error_code ec;
    if (!s.whole || s.handed == 0) {
        fs::remove(s.path, ec);
        return std::nullopt;
    }
    auto counted = std::make_shared<runfiles::CountedLines>();
    counted->counts = std::move(s.counts);
    counted->contract = s.source.contract;
    return SpooledLines{s.path, std::move(counted), std::move(s.places), {}};
}

namespace {

// Frees the spool's whole pages in [from, to), read and not to be read
// again; what cannot be freed so goes with the file.
void free_read(int fd, std::uint64_t from, std::uint64_t to) {
#ifndef __EMSCRIPTEN__
    static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (from < to)
        [[maybe_unused]] int ignored = ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                                                   static_cast<off_t>(from), static_cast<off_t>(to - from));
#else
    (void)fd, (void)from, (void)to;
#endif
}

// A few stretches a time: fewer, larger writes of the page go faster.
constexpr std::size_t kTogether = 4;

// A group's blocks, made in room kept from group to group: memory new to
// the process costs a fault for each of its pages, and the threads' faults
// wait on one another.
struct GroupBlocks {
    std::unique_ptr<char[]> bytes;
    std::size_t room = 0, size = 0;
    std::string spool;  // room to read its stretches into
};

}  // namespace

struct SpooledBlocks::State {
    const runfiles::RunReport& r;
    const SpooledLines& spooled;
    int fd = -1;
    std::exception_ptr unreadable;
    const Places places;
    std::mutex spare_mutex;
    std::vector<GroupBlocks> spare;  // written, to be made again
    std::optional<runfiles::InOrder<GroupBlocks>> makers;

    State(const runfiles::RunReport& report, const SpooledLines& lines) : r(report), spooled(lines), places(report) {}
    ~State() {
        makers.reset();
        if (fd >= 0) ::close(fd);
    }

    GroupBlocks spare_room(std::size_t most) {
        GroupBlocks made;
        {
            std::lock_guard<std::mutex> lock(spare_mutex);
            if (!spare.empty()) {
                made = std::move(spare.back());
                spare.pop_back();
            }
        }
        if (made.room < most) {
            made.bytes.reset();
            made.bytes.reset(new char[most]);  // not cleared: written over
            made.room = most;
        }
        return made;
    }

    void give_back(GroupBlocks& made) {
        std::lock_guard<std::mutex> lock(spare_mutex);
        spare.push_back(std::move(made));
    }

    GroupBlocks group(std::size_t g) {
        const std::vector<SpooledLines::Stretch>& all = spooled.stretches;
        const std::size_t from = g * kTogether, to = std::min(all.size(), from + kTogether);
        std::uint64_t most = 0;
        for (std::size_t i = from; i < to; ++i) most += most_bytes(all[i], places);
        if (most > std::numeric_limits<std::size_t>::max() / 2) spool_fault();  // 32-bit builds
        GroupBlocks made = spare_room(static_cast<std::size_t>(most));
        char* out = made.bytes.get();
        for (std::size_t i = from; i < to; ++i)
            out = stretch_blocks(out, fd, all[i], places, r.line_count, made.spool);
        made.size = static_cast<std::size_t>(out - made.bytes.get());
        free_read(fd, all[from].begin, all[to - 1].end);
        return made;
    }
};

SpooledBlocks::SpooledBlocks(const runfiles::RunReport& r, const SpooledLines& spooled)
    : state_(std::make_unique<State>(r, spooled)) {
    State& s = *state_;
    // Written to only to free what was read.
    s.fd = ::open(spooled.file.c_str(), O_RDWR | O_CLOEXEC);
    if (s.fd < 0) s.fd = ::open(spooled.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (s.fd < 0) {
        // Said when the blocks are due, as it was before they were made ahead.
        s.unreadable = std::make_exception_ptr(
            std::runtime_error("cannot read the page's line data: " + std::string(std::strerror(errno))));
        return;
    }
    const std::size_t groups = (spooled.stretches.size() + kTogether - 1) / kTogether;
    // A thread for every two groups, up to a few: that keeps ahead of the one
    // writing, and more made ahead is only more memory to fault in and free.
    constexpr unsigned kMakers = 8;
    const unsigned threads = std::min(kMakers, runfiles::piece_threads(groups / 2));
    s.makers.emplace(groups, threads, threads, [&s](std::size_t g) { return s.group(g); });
}

SpooledBlocks::~SpooledBlocks() = default;

void SpooledBlocks::write(std::ostream& out) {
    State& s = *state_;
    if (s.unreadable) std::rethrow_exception(s.unreadable);
    s.makers->take_all([&](std::size_t, GroupBlocks& text) {
        out.write(text.bytes.get(), static_cast<std::streamsize>(text.size));
        s.give_back(text);
        return true;
    });
    const std::vector<SpooledLines::Stretch>& all = s.spooled.stretches;
    const unsigned long long made = all.empty() ? 0 : all.back().first + all.back().count;
    if (made != s.r.line_count) spool_fault();
    if (s.r.line_count % kBlockLines) out << "]</script>\n";
}

}  // namespace report
