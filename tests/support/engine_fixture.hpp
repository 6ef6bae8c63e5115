// A run of the engine built in-process for one test: its own Run over a
// record definition, console streams captured, output streams that can be
// read back, and lines loaded as the main loop loads them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/dispatch.hpp"
#include "driver/settings.hpp"
#include "input/record.hpp"
#include "lines/line_merge.hpp"
#include "output/breach_lines.hpp"
#include "run.hpp"

namespace enginetest {

// A temporary stream whose bytes can be read back.
class Stream {
public:
    Stream() : file_(std::tmpfile()) {}
    ~Stream() {
        if (file_) std::fclose(file_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    FILE* get() const { return file_; }
    // Empties the stream, so the next text() shows only what comes after.
    void clear() {
        std::fflush(file_);
        if (ftruncate(fileno(file_), 0) != 0) ADD_FAILURE() << "cannot empty a test stream";
        std::rewind(file_);
    }
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
        return s;
    }

private:
    FILE* file_;
};

// Keeps the data structure errors a split reports.
struct StructureLog final : engine::StructureErrors {
    std::vector<std::string> messages;
    void structure_error(const char* message) override { messages.emplace_back(message); }
};

class TestRun {
public:
    explicit TestRun(const engine::RecordDef& def)
        : run_(std::make_unique<engine::Run>(def, engine::Console{out_.get(), err_.get()})) {
        run_->program_name = def.record_code;
        // The settings of a command line without switches.
        settings().named_fields.assign(def.field_count, false);
        engine::apply_implications(def, settings());
    }

    engine::Run& run() { return *run_; }
    engine::LineContext& line() { return run_->line; }
    const engine::RecordDef& def() const { return run_->shared.def; }
    // The rule's first catalogue row, where its hits and last severity are counted.
    uint32_t rule_row(uint32_t rule) const {
        const uint32_t row = engine::rule_row(def(), rule);
        if (row == engine::kNoField) throw std::runtime_error("no such rule");
        return row;
    }
    // Change freely; every step below takes the settings as they are then.
    engine::RunSettings& settings() { return run_->shared.settings; }

    std::string console_out() const { return out_.text(); }
    std::string console_err() const { return err_.text(); }
    void clear_console() {
        out_.clear();
        err_.clear();
    }

    // Points a run stream (run().files.error_out and the like) at a stream
    // of the test's own.
    FILE* capture(FILE*& slot, Stream& stream) { return slot = stream.get(); }

    // Loads text as line number, as the main loop would: the line's record
    // type taken and the line split. Returns the structure errors reported.
    std::vector<std::string> load(const std::string& text, unsigned long number = 1) {
        settle();
        engine::LineContext& l = line();
        std::memset(l.text, 0, sizeof l.text);
        const size_t n = text.size() < engine::kMaxLineText ? text.size() : engine::kMaxLineText;
        std::memcpy(l.text, text.data(), n);
        l.length = static_cast<uint32_t>(n);
        l.begin(number, run_->totals.warnings, run_->totals.warnings_notice);
        run_->line_being_read = number;
        engine::copy_record_type(l);
        StructureLog log;
        engine::split_record(l, log);
        return log.messages;
    }

    // The values joined by commas, loaded as comma-separated input.
    std::vector<std::string> load_fields(const std::vector<std::string>& values, unsigned long number = 1) {
        std::string text;
        for (size_t k = 0; k < values.size(); ++k) text += (k ? "," : "") + values[k];
        return load(text, number);
    }

    // Runs one field's validator on the loaded line; the result as the
    // dispatcher returns it.
    uint32_t validate(uint32_t index) {
        settle();
        return engine::validate_field(line(), index);
    }

    // Hands the line's output and counts to the run, as the main loop does
    // after each line.
    void finish_line() {
        engine::RunMerge merge(*run_);
        merge.take(engine::line_result(line()));
        merge.flush();
        line().begin(line().number, run_->totals.warnings, run_->totals.warnings_notice);
    }

    // The error layout follows the settings, as a run decides it at start-up.
    void settle() { run_->shared.sink = engine::choose_error_sink(run_->shared.settings); }

private:
    Stream out_;
    Stream err_;
    std::unique_ptr<engine::Run> run_;
};

}  // namespace enginetest
