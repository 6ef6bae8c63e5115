/*
 * Saves the front-end's facts of a run as sections of key=value lines and reads them back. The
 * writer puts a count before each list and numbers its keys; the reader parses the text into an
 * InfoFile and walks each list by its count. Both sides build the numbered keys with one helper
 * but spell out section and key names separately, so a name must be changed in both. The reader
 * caps the counts and fills in missing keys, so a damaged file gives fewer or emptier facts
 * instead of an error.
 */
#include "front_end_file.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "atomic_output.hpp"
#include "info_reader.hpp"
#include "line_reader.hpp"
#include "line_sources.hpp"
#include "run_loader.hpp"

namespace fs = std::filesystem;

namespace runfiles {
namespace {

// A value never spans lines, so that no text can add keys.
std::string one_line(std::string v) {
    // Each character is replaced on its own, so a CR LF pair becomes two spaces and the length
    // stays the same.
    for (char& c : v)
        if (c == '\n' || c == '\r') c = ' ';
    return v;
}

std::string numbered(const char* stem, std::size_t i) {
    char key[32];
    // Three digits is a minimum width: index 7 gives "Arg007" and index 1000 gives "Arg1000".
    std::snprintf(key, sizeof key, "%s%03zu", stem, i);
    return key;
}

}  // namespace

void write_front_end_file(const fs::path& dir, const FrontEnd& facts) {
    try {
        common::AtomicOutput file(dir / kFrontEndFileName);
        std::ostream& out = file.stream();
        out << "[FrontEnd]\nDataFile=" << one_line(facts.data_file) << "\nTitleLine=" << facts.title_line << "\n";
        // A figure that is not known has its line left out, so it reads back as absent and not as
        // 0.
        if (facts.records) out << "Records=" << *facts.records << "\n";
        if (facts.errors) out << "Errors=" << *facts.errors << "\n";
        if (facts.warnings) out << "Warnings=" << *facts.warnings << "\n";
        // Lines of the file are read whole only up to a length: a key holds a part.
        const std::size_t per_key = 1000, keys = (facts.explained_lines.size() + per_key - 1) / per_key;
        out << "\n[Explained]\nnLines=" << keys << "\n";
        // With 2500 explained lines the rounding up gives 3 keys, and Lines002 holds the last 500.
        // With none, no key is written.
        for (std::size_t k = 0; k < keys; ++k) {
            out << numbered("Lines", k) << "=";
            for (std::size_t i = k * per_key; i < facts.explained_lines.size() && i < (k + 1) * per_key; ++i)
                out << (i == k * per_key ? "" : " ") << facts.explained_lines[i];
            out << "\n";
        }
        out << "\n[Command]\nnArgs=" << facts.command.size() << "\n";
        for (std::size_t i = 0; i < facts.command.size(); ++i)
            out << numbered("Arg", i) << "=" << one_line(facts.command[i]) << "\n";
        out << "\n[Problems]\nnProblems=" << facts.problems.size() << "\n";
        for (std::size_t i = 0; i < facts.problems.size(); ++i) {
            const FileProblem& p = facts.problems[i];
            out << numbered("Line", i) << "=" << p.line << "\n"
                << numbered("Text", i) << "=" << one_line(p.text) << "\n"
                << numbered("Fix", i) << "=" << one_line(p.fix) << "\n";
        }
        file.commit();
    } catch (const common::OutputError& e) {
        // Turns the output error into the type the header promises to callers.
        throw std::runtime_error(e.what());
    }
}

std::optional<FrontEnd> read_front_end_file(const fs::path& dir) {
    const fs::path path = dir / kFrontEndFileName;
    LineReader in(path.string());
    if (in.missing()) return std::nullopt;
    require_open(in, path.string(), "front-end file");
    // The size is tested before each line is added, so the text may pass 1 MiB by one line and
    // then stops growing.
    std::string text, line;
    while (in.next(line) && text.size() < (1u << 20)) text += line + "\n";
    require_read(in, path.string(), "front-end file");
    const InfoFile info = InfoFile::parse(text);
    auto count = [&](const char* section, const char* key) {
        // A missing or non-numeric count reads as 0, which makes its list empty.
        auto v = info.get(section, key);
        // A bound on what a file may make us hold.
        return v ? std::min<unsigned long>(std::strtoul(v->c_str(), nullptr, 10), 100000) : 0ul;
    };
    FrontEnd facts;
    facts.data_file = info.get("FrontEnd", "DataFile").value_or("");
    facts.title_line = count("FrontEnd", "TitleLine");
    auto figure = [&](const char* key) -> std::optional<unsigned long long> {
        auto v = info.get("FrontEnd", key);
        // Stricter than count: text such as "12a", "-1" or nothing at all gives no figure, where
        // strtoull alone would make a number of it.
        if (!v || v->empty() || v->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::strtoull(v->c_str(), nullptr, 10);
    };
    facts.records = figure("Records");
    facts.errors = figure("Errors");
    facts.warnings = figure("Warnings");
    for (unsigned long k = 0, n = count("Explained", "nLines"); k < n; ++k) {
        const std::string list = info.get("Explained", numbered("Lines", k)).value_or("");
        for (const char* p = list.c_str(); *p;) {
            char* end = nullptr;
            const unsigned long line = std::strtoul(p, &end, 10);
            // No digits were found, so the rest of this key is dropped; without the test the loop
            // would never move on.
            if (end == p) break;
            // Keeps the list strictly rising, across keys too, and leaves out 0: "3 5 5 4 9" gives
            // 3, 5, 9.
            if (line && (facts.explained_lines.empty() || line > facts.explained_lines.back()))
                facts.explained_lines.push_back(line);
            p = end;
        }
    }
    // A missing argument becomes an empty one, so those after it keep their positions.
    for (unsigned long i = 0, n = count("Command", "nArgs"); i < n; ++i)
        facts.command.push_back(info.get("Command", numbered("Arg", i)).value_or(""));
    for (unsigned long i = 0, n = count("Problems", "nProblems"); i < n; ++i) {
        FileProblem p;
        p.line = std::strtoul(info.get("Problems", numbered("Line", i)).value_or("0").c_str(), nullptr, 10);
        p.text = info.get("Problems", numbered("Text", i)).value_or("");
        p.fix = info.get("Problems", numbered("Fix", i)).value_or("");
        facts.problems.push_back(std::move(p));
    }
    return facts;
}

}  // namespace runfiles
