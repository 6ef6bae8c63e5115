#include "run_state.hpp"
namespace engine {
void finish_run(char**, int) {}
}  // namespace engine
