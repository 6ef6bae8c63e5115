// ruletext compile <source.txt> <out.bin> | ruletext list <file.bin>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "short_text_file.hpp"

namespace {

// Exit code 2 marks a wrong command line; fail gives 1 for a file that could not be processed.
int usage() {
    std::fputs(
        "usage: ruletext compile <source.txt> <out.bin>\n"
        "       ruletext list <file.bin>\n",
        stderr);
    return 2;
}

// Reads in binary so that no byte is translated. An empty file succeeds with empty bytes.
bool read_all(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int fail(const char* path, const std::string& why) {
    std::fprintf(stderr, "ruletext: %s: %s\n", path, why.c_str());
    return 1;
}

int compile(const char* source_path, const char* out_path) {
    std::string source;
    if (!read_all(source_path, source)) return fail(source_path, "cannot read");
    std::vector<ruletext::Entry> entries;
    std::string error;
    if (!ruletext::parse_source(source, entries, error)) return fail(source_path, error);
    // The output is not touched until the whole source has parsed, so a bad source leaves the old
    // file as it was.
    std::string bytes = ruletext::encode(entries);
    // Write beside the target and rename, so a failed build leaves no half file.
    std::string temp = std::string(out_path) + ".tmp";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return fail(out_path, "cannot create");
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes the buffer, so a full disk may show up only here.
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), out_path) != 0) {
        std::remove(temp.c_str());
        return fail(out_path, "cannot write");
    }
    return 0;
}

// Prints the file in source form, which compile can read back.
int list(const char* path) {
    std::string bytes;
    if (!read_all(path, bytes)) return fail(path, "cannot read");
    std::vector<ruletext::Entry> entries;
    std::string error;
    if (!ruletext::decode(bytes, entries, error)) return fail(path, error);
    std::string text = ruletext::to_source(entries);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The text may still sit in the stdio buffer; flushing here lets a failed final write reach
    // the exit code.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "compile") return compile(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "list") return list(argv[2]);
    return usage();
}
