// The Wayland seat probe, through libwayland-client loaded at run time: the game links no
// Wayland library, just as SDL loads it only where it is used.
#include "platform/wayland_seat.h"

#include <SDL.h>

#if defined(__linux__) && !defined(__ANDROID__)
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// libwayland-client's types, opaque here, and the one listener the probe needs: its layout is
// the stable ABI of wl_registry_listener.
struct wl_display;
struct wl_proxy;
struct wl_interface;
struct RegistryListener {
    void (*global)(void* data, wl_proxy* registry, std::uint32_t name, const char* interface,
                   std::uint32_t version);
    void (*global_remove)(void* data, wl_proxy* registry, std::uint32_t name);
};
// wl_display.get_registry's request number.
constexpr std::uint32_t GET_REGISTRY = 1;

struct CloseLibrary {
    void operator()(void* library) const { dlclose(library); }
};

template <typename Function>
Function* symbol(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

void note_global(void* data, wl_proxy* /*registry*/, std::uint32_t /*name*/, const char* interface,
                 std::uint32_t /*version*/) {
    if (std::strcmp(interface, "wl_seat") == 0) {
        *static_cast<bool*>(data) = true;
    }
}

void ignore_removal(void* /*data*/, wl_proxy* /*registry*/, std::uint32_t /*name*/) {}

}  // namespace

std::optional<bool> wayland_offers_seat() {
    if (SDL_getenv("WAYLAND_SOCKET") != nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<void, CloseLibrary> library{
        dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL)};
    if (!library) {
        return std::nullopt;
    }
    auto* connect = symbol<wl_display*(const char*)>(library.get(), "wl_display_connect");
    auto* disconnect = symbol<void(wl_display*)>(library.get(), "wl_display_disconnect");
    auto* roundtrip = symbol<int(wl_display*)>(library.get(), "wl_display_roundtrip");
    auto* marshal = symbol<wl_proxy*(wl_proxy*, std::uint32_t, const wl_interface*, ...)>(
        library.get(), "wl_proxy_marshal_constructor");
    auto* add_listener =
        symbol<int(wl_proxy*, void (**)(), void*)>(library.get(), "wl_proxy_add_listener");
    auto* destroy = symbol<void(wl_proxy*)>(library.get(), "wl_proxy_destroy");
    const auto* registry_interface =
        static_cast<const wl_interface*>(dlsym(library.get(), "wl_registry_interface"));
    if (connect == nullptr || disconnect == nullptr || roundtrip == nullptr || marshal == nullptr ||
        add_listener == nullptr || destroy == nullptr || registry_interface == nullptr) {
        return std::nullopt;
    }
    wl_display* display = connect(nullptr);
    if (display == nullptr) {
        return std::nullopt;
    }
    std::optional<bool> seat;
    // A wl_display is the proxy of the display object itself.
    wl_proxy* registry =
        marshal(reinterpret_cast<wl_proxy*>(display), GET_REGISTRY, registry_interface, nullptr);
    static const RegistryListener listener{note_global, ignore_removal};
    bool offered = false;
    if (registry != nullptr &&
        add_listener(registry,
                     reinterpret_cast<void (**)()>(const_cast<RegistryListener*>(&listener)),
                     &offered) == 0 &&
        roundtrip(display) >= 0) {
        seat = offered;
    }
    if (registry != nullptr) {
        destroy(registry);
    }
    disconnect(display);
    return seat;
}

#else

std::optional<bool> wayland_offers_seat() {
    return std::nullopt;
}

#endif
