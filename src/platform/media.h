// The media layer: SDL with its video, audio and timer subsystems, PNG loading, the
// audio mixer and font rendering. One Media object brings them all up and takes them
// down again in reverse order; a failed step throws and undoes the steps before it.
#pragma once

#include <stdexcept>
#include <string>

// Shuts one library down when it goes out of scope, once its start-up succeeded.
class ShutdownGuard {
  public:
    ShutdownGuard() = default;
    ShutdownGuard(const ShutdownGuard&) = delete;
    ShutdownGuard& operator=(const ShutdownGuard&) = delete;
    ~ShutdownGuard() {
        if (shut_down != nullptr) {
            shut_down();
        }
    }

    void (*shut_down)() = nullptr;
};

class Media {
  public:
    Media();

  private:
    // Declared in start-up order; members are destroyed in reverse, so SDL itself goes last.
    ShutdownGuard sdl;
    ShutdownGuard image;
    ShutdownGuard mixer;
    ShutdownGuard audio;
    ShutdownGuard fonts;
};

// The error every failed media call raises: what was being done, then the library's message.
inline std::runtime_error media_error(const std::string& step, const char* library_message) {
    return std::runtime_error(step + ": " + library_message);
}
