#include "run_state.hpp"
namespace engine {
void parse_command_line(int, char**) {}
void show_usage() { throw RunEnd{-1}; }
}  // namespace engine
