// A stretch of a file as a stream of its own, for the decoders' streaming readers.
#include "platform/stream_window.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct Window {
    RWopsPtr file;
    Sint64 start;
    Sint64 end;
    Sint64 zeros;
    Sint64 at = 0;

    Sint64 size() const { return end - start + zeros; }
};

Window& window_of(SDL_RWops* stream) {
    return *static_cast<Window*>(stream->hidden.unknown.data1);
}

Sint64 window_size(SDL_RWops* stream) {
    return window_of(stream).size();
}

Sint64 window_seek(SDL_RWops* stream, Sint64 offset, int whence) {
    Window& window = window_of(stream);
    Sint64 target = offset;
    if (whence == RW_SEEK_CUR) {
        target += window.at;
    } else if (whence == RW_SEEK_END) {
        target += window.size();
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
    if (size == 0 || window.at >= window.size()) {
        return 0;
    }
    const size_t whole = std::min(count, static_cast<size_t>(window.size() - window.at) / size);
    const Sint64 wanted = static_cast<Sint64>(whole * size);
    // What lies in the file, then what lies in the zeros after it.
    const Sint64 from_file = std::clamp<Sint64>(window.end - window.start - window.at, 0, wanted);
    if (from_file > 0 &&
        (SDL_RWseek(window.file.get(), window.start + window.at, RW_SEEK_SET) < 0 ||
         SDL_RWread(window.file.get(), into, 1, from_file) != static_cast<size_t>(from_file))) {
        return 0;
    }
    std::memset(static_cast<Uint8*>(into) + from_file, 0, static_cast<size_t>(wanted - from_file));
    window.at += wanted;
    return whole;
}

size_t window_write(SDL_RWops* /*stream*/, const void* /*from*/, size_t /*size*/,
                    size_t /*count*/) {
    SDL_SetError("the stream is read-only");
    return 0;
}

int window_close(SDL_RWops* stream) {
    // Takes back the window that stream_window handed over to the stream.
    const std::unique_ptr<Window> window{&window_of(stream)};
    SDL_FreeRW(stream);
    return 0;
}

}  // namespace

RWopsPtr stream_window(RWopsPtr file, Sint64 start, Sint64 end, Sint64 zeros) {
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
        std::make_unique<Window>(Window{std::move(file), start, end, zeros}).release();
    return stream;
}
