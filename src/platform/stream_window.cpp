// A stretch of a file as a stream of its own, for the decoders' streaming readers.
#include "platform/stream_window.h"

#include <algorithm>
#include <memory>

namespace {

// State behind one stream: the underlying file and the stretch's bounds as offsets in it. The
// position at counts from the start of the stretch instead, so start is added whenever it is used
// on the file.
struct Window {
    RWopsPtr file;
    Sint64 start;
    Sint64 end;
    Sint64 at = 0;
};

Window& window_of(SDL_RWops* stream) {
    return *static_cast<Window*>(stream->hidden.unknown.data1);
}

Sint64 window_size(SDL_RWops* stream) {
    const Window& window = window_of(stream);
    return window.end - window.start;
}

// Moves only the window's own position and leaves the file alone until the next read. A target
// past the end is accepted and makes reads return 0; a negative one is refused and the old
// position stays.
Sint64 window_seek(SDL_RWops* stream, Sint64 offset, int whence) {
    Window& window = window_of(stream);
    Sint64 target = offset;
    if (whence == RW_SEEK_CUR) {
        target += window.at;
    } else if (whence == RW_SEEK_END) {
        target += window.end - window.start;
    } else if (whence != RW_SEEK_SET) {
        return SDL_SetError("unknown seek origin");
    }
    if (target < 0) {
        return SDL_SetError("seek before the start of the stream");
    }
    window.at = target;
    return target;
}

size_t window_read(SDL_RWops* stream, void* into, size_t size, size_t count) {
    Window& window = window_of(stream);
    if (size == 0 || window.at >= window.end - window.start) {
        return 0;
    }
    // Only whole objects are handed out: with 10 bytes left, size 4 and count 5, whole is 2, so a
    // read cannot run past end.
    const auto left = static_cast<size_t>(window.end - window.start - window.at);
    const size_t whole = std::min(count, left / size);
    if (whole == 0 || SDL_RWseek(window.file.get(), window.start + window.at, RW_SEEK_SET) < 0) {
        return 0;
    }
    const size_t read = SDL_RWread(window.file.get(), into, size, whole);
    // Advances by what really arrived, so after a short read the next one continues behind the
    // last complete object.
    window.at += static_cast<Sint64>(read * size);
    return read;
}

size_t window_write(SDL_RWops* /*stream*/, const void* /*from*/, size_t /*size*/,
                    size_t /*count*/) {
    SDL_SetError("the stream is read-only");
    return 0;
}

int window_close(SDL_RWops* stream) {
    // Takes back the window that stream_window handed over to the stream.
    const std::unique_ptr<Window> window{&window_of(stream)};
    // Frees only the SDL_RWops itself; the Window, and the file it owns, go when the local pointer
    // is destroyed on return.
    SDL_FreeRW(stream);
    return 0;
}

}  // namespace

RWopsPtr stream_window(RWopsPtr file, Sint64 start, Sint64 end) {
    RWopsPtr stream{SDL_AllocRW()};
    if (!stream) {
        return nullptr;
    }
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->size = window_size;
    stream->seek = window_seek;
    stream->read = window_read;
    stream->write = window_write;
    stream->close = window_close;
    stream->hidden.unknown.data1 =
        std::make_unique<Window>(Window{std::move(file), start, end}).release();
    return stream;
}
