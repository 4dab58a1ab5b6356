/*
 * Accepts either no argument or exactly one --fullscreen; a second argument, even a repeated
 * --fullscreen, makes the whole command a usage error.
 */
#include "companion/companion_arguments.h"

#include <cstring>

const char companion_usage[] = "usage: zorvath_fold_graphics [--fullscreen]\n";

companion_presentation parse_companion_arguments(int argc, const char* const* argv) {
    if (argc <= 1) return companion_presentation::window;
    if (argc == 2 && std::strcmp(argv[1], "--fullscreen") == 0) {
        return companion_presentation::fullscreen;
    }
    return companion_presentation::usage_error;
}
