#include "run_state.hpp"
namespace engine {
void open_run_files() {}
void delete_info_file() {}
void close_output(FILE*& stream, const std::string&) { if (stream) std::fclose(stream); stream = nullptr; }
}  // namespace engine
