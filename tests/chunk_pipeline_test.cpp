// The parallel stretch on its own: a toy worker whose merged output must be
// what one thread gives, whatever the threads, chunk sizes and stops.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "input/block_lines.hpp"
#include "lines/chunk_pipeline.hpp"
#include "test_support.hpp"

namespace {

using engine::Chunk;
using engine::LineRead;

// Per line: its number, its text reversed, and a mark for over-long lines.
std::string line_result(unsigned long number, const char* text, const LineRead& read) {
    std::string out = std::to_string(number) + ":";
    for (uint32_t k = read.length; k > 0; --k) out += text[k - 1];
    if (read.too_long) out += "+";
    return out + "\n";
}

// Carries a chunk's finished lines from the worker to the merger, with lines[k] belonging to line
// k of the chunk.
struct ToyResults : engine::ChunkResults {
    std::vector<std::string> lines;
};

// Works on one chunk at a time and keeps no state of its own, so what it produces depends only on
// the chunk it is given.
class ToyWorker : public engine::ChunkWorker {
public:
    void work(Chunk& chunk) override {
        // The results object stays with the chunk, and chunks are used again, so it is made only
        // on first use. The clear below is then needed, or lines from the chunk's earlier use
        // would be merged at the wrong indexes.
        if (!chunk.results) chunk.results = std::make_unique<ToyResults>();
        auto& r = static_cast<ToyResults&>(*chunk.results);
        r.lines.clear();
        for (size_t k = 0; k < chunk.lines.size(); ++k) {
            // The length test keeps the match to characters that belong to this line. The message
            // carries the file's line number, first_line plus the index, which the failure test
            // compares.
            if (std::strncmp(chunk.line_text(k), "THROW", 5) == 0 && chunk.lines[k].length >= 5)
                throw std::runtime_error("worker failed at line " + std::to_string(chunk.first_line + k));
            r.lines.push_back(line_result(chunk.first_line + k, chunk.line_text(k), chunk.lines[k]));
        }
    }
};

// Stops before any line that starts with STOP.
class ToyMerger : public engine::ChunkMerger {
public:
    size_t merge(Chunk& chunk) override {
        auto& r = static_cast<ToyResults&>(*chunk.results);
        for (size_t k = 0; k < chunk.lines.size(); ++k) {
            if (chunk.lines[k].length >= 4 && std::strncmp(chunk.line_text(k), "STOP", 4) == 0) return k;
            out += r.lines[k];
        }
        return chunk.lines.size();
    }
    std::string out;
};

// A stream of the given bytes that fails after them when asked to.
FILE* stream_of(const std::string& bytes, bool fail_after) {
    // The stream owns this copy of the bytes, so the caller's string need not outlive it. The
    // close callback deletes it, which ties its life to fclose.
    struct Cookie {
        std::string bytes;
        size_t pos = 0;
        bool fail;
    };
    cookie_io_functions_t io{};
    io.read = [](void* p, char* buf, size_t size) -> ssize_t {
        auto* c = static_cast<Cookie*>(p);
        // Once the bytes are used up, -1 makes stdio report a read error, while 0 is a normal end
        // of file.
        if (c->pos == c->bytes.size()) return c->fail ? -1 : 0;
        // Hands out at most what was asked for and what is left, and moves pos on, so any sequence
        // of read sizes yields the same bytes.
        size_t n = std::min(size, c->bytes.size() - c->pos);
        std::memcpy(buf, c->bytes.data() + c->pos, n);
        c->pos += n;
        return static_cast<ssize_t>(n);
    };
    io.close = [](void* p) -> int {
        delete static_cast<Cookie*>(p);
        return 0;
    };
    return fopencookie(new Cookie{bytes, 0, fail_after}, "r", io);
}

struct Outcome {
    std::string out;
    unsigned long next_line = 1;  // the line the serial loop below reached
    bool failed = false;
};

// The reference: one line at a time, the same per-line work.
Outcome serial(const std::string& bytes, bool fail_after, uint32_t max_line) {
    FILE* f = stream_of(bytes, fail_after);
    engine::LineReader reader(f, 7);
    engine::LineSource source(reader);
    Outcome o;
    std::vector<char> line(max_line + 1);
    LineRead read;
    while (source.next(line.data(), max_line, read)) {
        // The line is read and counted like any other, and only its text differs. The mark must
        // match the one parallel() writes, character for character.
        if (read.length >= 4 && std::strncmp(line.data(), "STOP", 4) == 0) {
            // Handled "serially": its own mark, then go on.
            o.out += std::to_string(o.next_line) + " serial\n";
        } else {
            o.out += line_result(o.next_line, line.data(), read);
        }
        ++o.next_line;
    }
    // Asked before the stream is closed, while the source and its reader still have a stream
    // behind them.
    o.failed = source.failed();
    std::fclose(f);
    return o;
}

// Parallel stretches, with each stop's line taken serially in between.
Outcome parallel(const std::string& bytes, bool fail_after, unsigned threads, uint32_t chunk_lines, uint32_t in_flight,
                 uint32_t max_line) {
    FILE* f = stream_of(bytes, fail_after);
    engine::LineReader reader(f, 5);
    engine::LineSource source(reader);
    // The vector gets its full size here and never grows afterwards, so the pointers taken below
    // stay valid.
    std::vector<ToyWorker> workers(threads);
    std::vector<engine::ChunkWorker*> pointers;
    for (auto& w : workers) pointers.push_back(&w);
    engine::PipelineOptions options;
    options.chunk_lines = chunk_lines;
    options.chunks_in_flight = in_flight;
    options.max_line = max_line;
    Outcome o;
    // One round is a parallel stretch up to a stop or the end of input, followed by one serial
    // line if it was a stop. The source lives across the rounds, so a new stretch begins where the
    // serial read left off.
    for (;;) {
        ToyMerger merger;
        const unsigned long first = o.next_line;
        engine::PipelineEnd end = engine::run_pipeline(source, first, options, pointers, merger);
        o.out += merger.out;
        o.next_line += static_cast<unsigned long>(std::count(merger.out.begin(), merger.out.end(), '\n'));
        if (end == engine::PipelineEnd::input_end) break;
        std::vector<char> line(max_line + 1);
        LineRead read;
        // By the time of a stop the pipeline may have read well past it. The source must still
        // give the stop's line first, and after it the lines that followed.
        if (!source.next(line.data(), max_line, read)) {
            ADD_FAILURE() << "a stop hands back its line";
            break;
        }
        o.out += std::to_string(o.next_line++) + " serial\n";
    }
    o.failed = source.failed();
    std::fclose(f);
    return o;
}

std::string numbered_lines(int count, int stop_every) {
    std::string bytes;
    for (int k = 1; k <= count; ++k) {
        if (stop_every && k % stop_every == 0) bytes += "STOP";
        // Each third line ends in CR LF, so both line endings occur within one chunk.
        bytes += "line " + std::to_string(k) + (k % 3 == 0 ? "\r\n" : "\n");
    }
    return bytes;
}

TEST(ChunkPipeline, MergesInLineOrderWhateverTheThreadsAndChunks) {
    struct Case {
        const char* name;
        std::string bytes;
        bool fail_after;
    } inputs[] = {
        {"empty", "", false},
        {"one line, no line feed", "abc", false},
        {"plain", numbered_lines(400, 0), false},
        {"stops", numbered_lines(400, 37), false},
        {"stops back to back, empty lines handed back", "STOP1\n\nSTOP2\nx\nSTOP3\n\n", false},
        {"over-long lines", std::string(30, 'a') + "\nb\n" + std::string(9, 'c'), false},
        {"read failure part-way", numbered_lines(500, 41) + "half a li", true},
    };
    for (const Case& in : inputs) {
        // The reference is made once per input, with the same line limit of 8 that the parallel
        // runs get.
        const Outcome want = serial(in.bytes, in.fail_after, 8);
        // Two thread counts, three chunk sizes and two in-flight limits give 12 runs per input,
        // including three threads that share a single chunk in flight and chunks of one line.
        for (unsigned threads : {1u, 3u})
            for (uint32_t chunk_lines : {1u, 5u, 64u})
                for (uint32_t in_flight : {1u, 4u}) {
                    SCOPED_TRACE(std::string(in.name) + " threads " + std::to_string(threads) + " chunk " +
                                 std::to_string(chunk_lines) + " in flight " + std::to_string(in_flight));
                    const Outcome got = parallel(in.bytes, in.fail_after, threads, chunk_lines, in_flight, 8);
                    EXPECT_EQ(got.out, want.out);
                    EXPECT_EQ(got.next_line, want.next_line);
                    // In the read failure case both sides must agree that the input failed, and on
                    // what became of the unfinished last line.
                    EXPECT_EQ(got.failed, want.failed);
                }
    }
}

// Lines of every shape around block ends: empty, CR LF, over-long (with a
// CR at the cut), a last line without its line feed.
std::string awkward_lines() {
    std::string bytes;
    for (int k = 1; k <= 60; ++k) {
        if (k % 7 == 0) bytes += std::string(20 + k, 'x') + (k % 2 ? "\r\n" : "\n");
        else if (k % 11 == 0) bytes += "\n";
        else if (k % 13 == 0) bytes += std::string(8, 'y') + "\r\n";
        else bytes += "line " + std::to_string(k) + (k % 3 == 0 ? "\r\n" : "\n");
    }
    return bytes + "tail";
}

// A regular file of the given bytes, read in blocks by the workers.
struct BlockFile {
    testsupport::ScratchDir dir;
    // Borrowed from stream, and closed with it by fclose. The block functions read through fd
    // while a LineReader reads through stream.
    int fd = -1;
    FILE* stream = nullptr;
    explicit BlockFile(const std::string& bytes) {
        dir.write("d.csv", bytes);
        stream = std::fopen((dir / "d.csv").c_str(), "r");
        fd = fileno(stream);
    }
    ~BlockFile() { std::fclose(stream); }
};

// Whoever counts a block (its worker, or another that the wait for line
// numbers sets counting) finds the lines its cut gives.
TEST(BlockLines, EveryBlockSizeCutsTheLinesOneReaderDoes) {
    for (const std::string& bytes : {awkward_lines(), numbered_lines(50, 0), std::string("\n\n\n"), std::string("a")}) {
        BlockFile file(bytes);
        std::vector<std::string> want;
        {
            // The expected lines come from a single reader over the whole file. A "+" marks an
            // over-long line and "$" a line without its line feed, so those flags are compared
            // along with the text.
            engine::LineReader reader(file.stream);
            std::vector<char> line(9);
            LineRead read;
            while (reader.next(line.data(), 8, read))
                want.push_back(std::string(line.data(), read.length) + (read.too_long ? "+" : "") +
                               (read.line_feed ? "" : "$"));
        }
        // Runs from one byte per block up to one byte more than the file, so a line feed, a CR LF
        // pair and an over-long line are each split at every possible place. The last size covers
        // the file in a single block.
        for (uint64_t block = 1; block <= bytes.size() + 1; ++block) {
            SCOPED_TRACE("block " + std::to_string(block));
            std::vector<std::string> got;
            bool ended = false;
            // One object serves all the blocks of a size, so a read that left lines of the block
            // before in place would repeat them in got.
            engine::BlockLines b;
            for (uint64_t from = 0; from < bytes.size(); from += block) {
                engine::read_block_lines(file.fd, from, std::min<uint64_t>(from + block, bytes.size()), from == 0, 8, b);
                ASSERT_FALSE(b.failed);
                std::vector<char> room;
                // Counting alone must agree with reading. A count that is off by one would shift
                // the numbers of all later lines, even though their text was right.
                EXPECT_EQ(engine::count_block_lines(file.fd, from, std::min<uint64_t>(from + block, bytes.size()),
                                                    from == 0, room),
                          static_cast<int64_t>(b.lines.size()))
                    << "from " << from;
                // Blocks are visited in file order and their lines are simply appended. A line
                // must therefore come from exactly one block, however many blocks it spans.
                for (size_t k = 0; k < b.lines.size(); ++k) {
                    const LineRead& read = b.lines[k];
                    got.push_back(std::string(b.line_text(k), read.length) + (read.too_long ? "+" : "") +
                                  (read.line_feed ? "" : "$"));
                }
                ended = ended || b.file_end;
            }
            EXPECT_EQ(got, want);
            // An input without a final line feed has to be recognised as ending in some block.
            // Where the last byte is a line feed, nothing is asked of file_end.
            EXPECT_TRUE(ended || bytes.back() == '\n');
        }
    }
}

TEST(BlockLines, AFailedReadIsToldAndKeepsNoLine) {
    testsupport::ScratchDir dir;
    dir.write("d.csv", "one\ntwo\n");
    // The file exists and holds the 8 bytes asked for, but the descriptor is open for writing
    // only, so the read itself fails.
    const int fd = ::open((dir / "d.csv").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    engine::BlockLines b;
    engine::read_block_lines(fd, 0, 8, true, 8, b);
    EXPECT_TRUE(b.failed);
    EXPECT_TRUE(b.lines.empty());
    ::close(fd);
}

// Parallel stretches over a regular file read in blocks, each stop's line
// taken by the source in between, against one reader.
TEST(ChunkPipeline, BlocksOfARegularFileMergeAsOneReaderReads) {
    // The long file recycles every chunk many times while workers count
    // the blocks of others.
    for (const std::string& bytes :
         {awkward_lines(), numbered_lines(400, 37), numbered_lines(20000, 0), std::string("STOP\n"), std::string()}) {
        // Only the 20000-line input passes this mark, at 215560 bytes.
        const bool long_file = bytes.size() > 100000;
        BlockFile file(bytes);
        std::string want;
        {
            engine::LineReader reader(file.stream);
            std::vector<char> line(9);
            LineRead read;
            unsigned long n = 1;
            for (; reader.next(line.data(), 8, read); ++n)
                want += read.length >= 4 && std::strncmp(line.data(), "STOP", 4) == 0
                            ? std::to_string(n) + " serial\n"
                            : line_result(n, line.data(), read);
            // The reference run left the stream at its end, and the source in the loops below
            // reads the same stream, so it has to go back to the start.
            std::fseek(file.stream, 0, SEEK_SET);
        }
        // The options hold only a pointer to this, so it is declared outside the loops and
        // outlives the pipeline runs.
        const engine::BlockInput input{file.fd, bytes.size()};
        for (unsigned threads : {1u, 4u})
            for (uint64_t block : {1u, 5u, 64u, 4096u}) {
                // The long file runs only with 4 threads and blocks of 64 or 4096 bytes. At 64
                // bytes it makes over 3300 blocks for 3 chunks in flight, which gives the reuse
                // wanted without the cost of the tiny blocks.
                if (long_file && (block < 64 || threads == 1)) continue;
                SCOPED_TRACE("threads " + std::to_string(threads) + " block " + std::to_string(block));
                engine::LineReader reader(file.stream);
                engine::LineSource source(reader);
                std::vector<ToyWorker> workers(threads);
                std::vector<engine::ChunkWorker*> pointers;
                for (auto& w : workers) pointers.push_back(&w);
                engine::PipelineOptions options;
                options.max_line = 8;
                options.chunk_bytes = block;
                options.chunks_in_flight = 3;
                options.blocks = &input;
                std::string got;
                unsigned long next = 1;
                for (;;) {
                    ToyMerger merger;
                    const engine::PipelineEnd end = engine::run_pipeline(source, next, options, pointers, merger);
                    got += merger.out;
                    next += static_cast<unsigned long>(std::count(merger.out.begin(), merger.out.end(), '\n'));
                    if (end == engine::PipelineEnd::input_end) break;
                    std::vector<char> line(9);
                    LineRead read;
                    // Unlike in parallel(), finding no line here is not an error. The loop ends,
                    // and the comparison with want decides whether anything was lost.
                    if (!source.next(line.data(), 8, read)) break;  // the end, met by the source itself
                    got += std::to_string(next++) + " serial\n";
                }
                EXPECT_EQ(got, want);
                EXPECT_FALSE(source.failed());
                // The source may have moved the stream when it took the stop lines, and the next
                // combination must start from the beginning again.
                std::fseek(file.stream, 0, SEEK_SET);
            }
    }
}

TEST(ChunkPipeline, AWorkerFailureReachesTheCallerAtItsChunk) {
    const std::string bytes = numbered_lines(200, 0) + "THROW\n" + numbered_lines(200, 0);
    FILE* f = stream_of(bytes, false);
    engine::LineReader reader(f);
    engine::LineSource source(reader);
    std::vector<ToyWorker> workers(4);
    std::vector<engine::ChunkWorker*> pointers{&workers[0], &workers[1], &workers[2], &workers[3]};
    engine::PipelineOptions options;
    options.chunk_lines = 16;
    // Declared outside the try block, so what was merged before the exception can still be
    // counted: 12 chunks of 16 lines, 192 in all.
    ToyMerger merger;
    try {
        engine::run_pipeline(source, 1, options, pointers, merger);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "worker failed at line 201");
    }
    // Every chunk before the failing one was merged.
    EXPECT_EQ(std::count(merger.out.begin(), merger.out.end(), '\n'), 192);
    std::fclose(f);
}

TEST(ChunkPipeline, ReadsFromAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string bytes = numbered_lines(5000, 0);
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            // Pieces of 777 bytes do not line up with the lines, so the reader meets lines that
            // arrive in two parts. A write may also take less than it was offered, hence the
            // running count.
            ssize_t n = write(fds[1], bytes.data() + done, std::min<size_t>(777, bytes.size() - done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // The reader sees the end of input only when the writing end is closed; without this the
        // pipeline would wait for ever.
        close(fds[1]);
    });
    FILE* f = fdopen(fds[0], "r");
    engine::LineReader reader(f);
    engine::LineSource source(reader);
    std::vector<ToyWorker> workers(3);
    std::vector<engine::ChunkWorker*> pointers{&workers[0], &workers[1], &workers[2]};
    ToyMerger merger;
    // None of these lines starts with STOP, so a single stretch must reach the end of the input.
    EXPECT_EQ(engine::run_pipeline(source, 1, engine::PipelineOptions{}, pointers, merger),
              engine::PipelineEnd::input_end);
    writer.join();
    std::fclose(f);
    EXPECT_EQ(merger.out, serial(bytes, false, 4095).out);
}

}  // namespace
