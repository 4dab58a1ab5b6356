// Loading the graphics library once, beside the program.
#include "graphics_host/graphics_library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "graphics_host/host_log.h"

namespace {

enum class load_outcome { untried, loaded, unavailable };

// Once per process, whatever tests reset: a library is never unloaded, since
// what it loads (freeglut) registers exit handlers.
struct loader_record {
    load_outcome outcome = load_outcome::untried;
    const graphics_library_calls* calls = nullptr;
    std::string path;
    library_loaded_step on_load = nullptr;
};

loader_record& loader() {
    static loader_record record;
    return record;
}

// The directory of the program's own file, as the loader's $ORIGIN is: the
// client starts the program from the project directory, where the version's
// files lie, with the slot as its working directory.
std::string shipped_library_path() {
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0) return ZF_GRAPHICS_LIBRARY_NAME;
    std::string directory(program, static_cast<std::size_t>(length));
    directory.erase(directory.rfind('/') + 1);
    return directory + ZF_GRAPHICS_LIBRARY_NAME;
}

// The library's table, or null with the reason why not: the loader's own
// message, or a library of another build.
const graphics_library_calls* open_library(const std::string& path, std::string& reason) {
    // Global, so that Mesa's driver, which libGL loads later, finds the
    // library's dead-server guards before libX11's and libxcb's own.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    using entry_function = const graphics_library_calls* (*)(unsigned);
    const auto entry =
        handle ? reinterpret_cast<entry_function>(dlsym(handle, graphics_library_entry)) : nullptr;
    if (!entry) {
        const char* error = dlerror();
        reason = error ? error : path + ": cannot be loaded";
        return nullptr;
    }
    const graphics_library_calls* calls = entry(graphics_library_interface);
    if (!calls) reason = path + ": a graphics library of another build";
    return calls;
}

const graphics_library_calls* load(const std::string& path) {
    std::string reason;
    const graphics_library_calls* calls = open_library(path, reason);
    if (!calls) log_host_failure("no graphics, the job goes on without them", reason.c_str());
    return calls;
}

}  // namespace

const graphics_library_calls* graphics_library() {
    loader_record& record = loader();
    if (record.outcome == load_outcome::untried) {
        record.calls = load(record.path.empty() ? shipped_library_path() : record.path);
        record.outcome = record.calls ? load_outcome::loaded : load_outcome::unavailable;
        if (record.calls && record.on_load) record.on_load(*record.calls);
    }
    return record.calls;
}

const graphics_library_calls* loaded_graphics_library() { return loader().calls; }

void use_graphics_library(const char* path) { loader().path = path; }

void when_graphics_library_loads(library_loaded_step step) { loader().on_load = step; }
