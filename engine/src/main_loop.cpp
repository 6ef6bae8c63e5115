#include <cstdlib>

#include "run_state.hpp"
namespace engine {
int engine_run(const RecordDef& def, int, char**) { begin_run(def); return 1; }
void engine_main(const RecordDef& def, int argc, char** argv) { std::exit(engine_run(def, argc, argv)); }
}  // namespace engine
