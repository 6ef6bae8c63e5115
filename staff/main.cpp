/*
 * Runs the shared engine on the staff record definition with the command line.
 */
#include "staff_record.hpp"

int main(int argc, char** argv) {
    engine::engine_main(staff::record(), argc, argv);
}
