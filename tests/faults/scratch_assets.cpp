// The scratch copy of assets/ and the faults put into it.
#include "scratch_assets.h"

#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/sdl_handles.h"

namespace fs = std::filesystem;

namespace {

// Builds a private copy of the assets directory under the system's temporary directory and damages
// chosen files in it, leaving the repository's own files as they are. The constructor makes the
// directory and fills it, and the destructor deletes it. Damage starts from a fresh copy of the
// file, so faults never add up and the calls can come in any order. Failures are thrown as
// exceptions, except during the final clean-up.
constexpr fs::perms READABLE_BY_ALL = fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec;

const fs::path& repository_assets() {
    static const fs::path assets{BUBBLETIDE_ASSETS_DIR};
    return assets;
}

fs::path make_temporary_directory() {
    // mkdtemp overwrites the six X's in place, so this string must be writable and afterwards
    // holds the real path.
    std::string pattern = (fs::temp_directory_path() / "bubbletide-faults-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a directory like " + pattern);
    }
    // mkdtemp creates the directory with mode 0700, which would keep other users from reaching the
    // assets inside.
    fs::permissions(pattern, READABLE_BY_ALL);
    return pattern;
}

void write_noise(const fs::path& path, std::uintmax_t size) {
    // A fixed seed: the same bytes every run, so a decoder that happens to accept them does
    // so every time rather than once in a while.
    std::mt19937 noise{20240611};
    std::vector<char> bytes(size);
    for (char& byte : bytes) {
        byte = static_cast<char>(noise() & 0xFFU);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void write_one_row_picture(const fs::path& path, int width) {
    const SurfacePtr row{SDL_CreateRGBSurfaceWithFormat(0, width, 1, 32, SDL_PIXELFORMAT_RGBA32)};
    // The null test must come first, since the later operands dereference the surface.
    if (!row || SDL_FillRect(row.get(), nullptr, SDL_MapRGBA(row->format, 40, 120, 60, 255)) != 0 ||
        IMG_SavePNG(row.get(), path.string().c_str()) != 0) {
        throw std::runtime_error("cannot write " + path.string() + ": " + SDL_GetError());
    }
}

}  // namespace

const char* fault_name(Fault fault) {
    switch (fault) {
        case Fault::Missing:
            return "Missing";
        case Fault::Empty:
            return "Empty";
        case Fault::Truncated:
            return "Truncated";
        case Fault::RandomBytes:
            return "RandomBytes";
        case Fault::Directory:
            return "Directory";
        case Fault::Unreadable:
            return "Unreadable";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new fault lacks a name.
    return "?";
}

ScratchAssets::ScratchAssets() : root(make_temporary_directory()) {
    // Without the recursive option only the files directly in assets are copied, not
    // subdirectories.
    fs::copy(repository_assets(), root / "assets");
    fs::permissions(root / "assets", READABLE_BY_ALL);
}

ScratchAssets::~ScratchAssets() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

fs::path ScratchAssets::file(const std::string& name) const {
    return root / "assets" / name;
}

void ScratchAssets::restore(const std::string& name) const {
    const fs::path path = file(name);
    // copy_file refuses an existing target, and an earlier fault may have left a directory here,
    // which remove_all handles as well as a file or nothing.
    fs::remove_all(path);
    fs::copy_file(repository_assets() / name, path);
    // The copy takes over the source's mode, so 0644 is set explicitly whatever the repository's
    // file has.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
}

void ScratchAssets::break_file(const std::string& name, Fault fault) const {
    restore(name);
    const fs::path path = file(name);
    // Measured while the file is whole: a 417-byte file is truncated to 208 bytes, or overwritten
    // with 417 bytes of noise.
    const std::uintmax_t size = fs::file_size(path);
    switch (fault) {
        case Fault::Missing:
            fs::remove(path);
            break;
        case Fault::Empty:
            fs::resize_file(path, 0);
            break;
        case Fault::Truncated:
            fs::resize_file(path, size / 2);
            break;
        case Fault::RandomBytes:
            write_noise(path, size);
            break;
        case Fault::Directory:
            fs::remove(path);
            fs::create_directory(path);
            break;
        case Fault::Unreadable:
            fs::permissions(path, fs::perms::none);
            break;
    }
}

void ScratchAssets::make_pipes_harmless() const {
    constexpr int PIPE_WIDTH = 88;
    write_one_row_picture(file(file_name(LONG_PIPE)), PIPE_WIDTH);
    for (const char* alternate : ALTERNATE_PIPE_FILES) {
        write_one_row_picture(file(alternate), PIPE_WIDTH);
    }
}
