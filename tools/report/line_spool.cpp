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
#include <map>
#include <mutex>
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

std::string read_range(int fd, std::uint64_t begin, std::uint64_t end) {
    std::string text(static_cast<std::size_t>(end - begin), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(begin + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) spool_fault();
        got += static_cast<std::size_t>(n);
    }
    return text;
}

// One stretch's elements as the page's data blocks have them: each line's
// place filled in, and the blocks opened and closed every kBlockLines
// elements of the whole run.
void stretch_blocks(std::string& text, int fd, const SpooledLines::Stretch& stretch, const runfiles::RunReport& r,
                    unsigned long long total) {
    if (stretch.first + stretch.count > total) spool_fault();
    const std::string spool = read_range(fd, stretch.begin, stretch.end);
    text.reserve(text.size() + spool.size() + spool.size() / 16);
    unsigned long long number = stretch.first;
    std::size_t from = 0;
    while (from < spool.size()) {
        const std::size_t line_end = spool.find('\n', from);
        if (line_end == std::string::npos || number >= stretch.first + stretch.count) spool_fault();
        const std::string_view element(spool.data() + from, line_end - from);
        const std::size_t at = element.find(kPlaceStart);
        const std::size_t end = element.find(kPlaceEnd, at);
        if (at == std::string_view::npos || end == std::string_view::npos || end < at + 3) spool_fault();
        unsigned long rule = 0;
        if (std::from_chars(element.data() + at + 2, element.data() + end, rule).ptr != element.data() + end)
            spool_fault();
        const long index = r.rule_index(rule, element[at + 1] == 'w');
        if (index < 0) spool_fault();
        text += number % kBlockLines ? ",\n" : "<script type=\"application/json\" class=\"line-data\">[";
        text.append(element.substr(0, at));
        char digits[24];
        text.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, index).ptr - digits));
        text.append(element.substr(end + 1));
        if (++number % kBlockLines == 0) text += "]</script>\n";
        from = line_end + 1;
    }
    if (number != stretch.first + stretch.count) spool_fault();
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

void write_spooled_blocks(std::ostream& out, const runfiles::RunReport& r, const SpooledLines& spooled,
                          unsigned threads) {
    const int fd = ::open(spooled.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read the page's line data: " + std::string(std::strerror(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const unsigned long long total = r.line_count;
    // A few stretches a time: fewer, larger writes of the page go faster.
    constexpr std::size_t kTogether = 4;
    const std::size_t groups = (spooled.stretches.size() + kTogether - 1) / kTogether;
    runfiles::in_order<std::string>(
        groups, threads, threads,
        [&](std::size_t g) {
            std::string text;
            for (std::size_t i = g * kTogether; i < std::min(spooled.stretches.size(), (g + 1) * kTogether); ++i)
                stretch_blocks(text, fd, spooled.stretches[i], r, total);
            return text;
        },
        [&](std::size_t, std::string& text) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            return true;
        });
    const unsigned long long made = spooled.stretches.empty() ? 0 : spooled.stretches.back().first + spooled.stretches.back().count;
    if (made != total) spool_fault();
    if (total % kBlockLines) out << "]</script>\n";
}

}  // namespace report
