// The harnesses' shared set-up (harness.h).
#include "harness.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/media.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    if (setenv("SDL_VIDEODRIVER", "dummy", 1) != 0 || setenv("SDL_AUDIODRIVER", "dummy", 1) != 0) {
        std::perror("harness: setenv");
        std::abort();
    }
    // SDL loads libdbus at start-up and unloads it at quit; libdbus keeps a block for its
    // connection to the end (tests/lsan.supp). Kept loaded, it stays a module the leak
    // checker can name, and so the one library its suppression names.
    dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NODELETE);
    std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / "bubbletide-fuzz-XXXXXX";
    std::string pattern = scratch.string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("harness: mkdtemp");
        std::abort();
    }
    std::filesystem::create_directory(std::filesystem::path{pattern} / "assets");
    std::filesystem::current_path(pattern);
    // Lives as long as the process: the harness is killed, never returns.
    static const std::unique_ptr<Media> media = std::make_unique<Media>();
    return 0;
}

std::string put_asset(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string relative = "assets/" + name;
    std::ofstream out{relative, std::ios::binary | std::ios::trunc};
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + relative);
    }
    return relative;
}
