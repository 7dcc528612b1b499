// Watching windows through Xlib, XDamage and XTest.
#include "x_watch.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <stdexcept>

namespace {

// A window can vanish between an event and the request that follows it (the game quits);
// that is expected here and must not end the probe, as Xlib's default handler would.
int ignore_x_errors(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

}  // namespace

XWatch::XWatch() : display(XOpenDisplay(nullptr)) {
    if (display == nullptr) {
        throw std::runtime_error("cannot open the X display");
    }
    // The handler is set for the whole process, not just this connection.
    XSetErrorHandler(ignore_x_errors);
    int damage_error_base = 0;
    int xtest_event_base = 0;
    int xtest_error_base = 0;
    int major = 0;
    int minor = 0;
    // The server assigns extension event numbers at run time, so next_damage needs the base stored
    // here to recognise a damage event.
    if (XDamageQueryExtension(display, &damage_event_base, &damage_error_base) == False ||
        XTestQueryExtension(display, &xtest_event_base, &xtest_error_base, &major, &minor) ==
            False) {
        XCloseDisplay(display);
        throw std::runtime_error("the X server lacks the DAMAGE or XTEST extension");
    }
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    // pixel() hands back the low 24 bits of a pixel unconverted, which reads as 0xRRGGBB only with
    // these masks.
    if (visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
        XCloseDisplay(display);
        throw std::runtime_error("the X server's screen is not 24-bit RGB");
    }
    // Reports the creation, mapping and destruction of the root's direct children, which is what
    // handle() works from.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XFlush(display);
}

XWatch::~XWatch() {
    XCloseDisplay(display);
}

void XWatch::forget_windows() {
    windows.clear();
    shown = 0;
}

void XWatch::handle(XEvent& event) {
    if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display)) {
        // Raw rectangles: one event per update, none merged, so every frame is seen.
        XDamageCreate(display, event.xcreatewindow.window, XDamageReportRawRectangles);
        windows.push_back(event.xcreatewindow.window);
    } else if (event.type == MapNotify &&
               std::find(windows.begin(), windows.end(), event.xmap.window) != windows.end()) {
        // No window manager runs here to give the new window the keyboard.
        shown = event.xmap.window;
        XSetInputFocus(display, shown, RevertToPointerRoot, CurrentTime);
    } else if (event.type == DestroyNotify) {
        // Once the window is gone its id must not be matched again, and clearing shown makes
        // pixel() return nothing.
        std::erase(windows, event.xdestroywindow.window);
        if (shown == event.xdestroywindow.window) {
            shown = 0;
        }
    }
}

std::optional<SteadyClock::time_point> XWatch::next_damage(SteadyClock::time_point deadline) {
    for (;;) {
        // Events Xlib has already read into its queue would not wake poll, so the queue is emptied
        // first. XPending also flushes the requests handle() made, such as XDamageCreate, before
        // the wait.
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == damage_event_base + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (std::find(windows.begin(), windows.end(), damage.drawable) != windows.end()) {
                    return SteadyClock::now();
                }
                continue;
            }
            handle(event);
        }
        // Rounded up, so 0.4 ms left waits 1 ms; rounding down would give 0 and end the wait
        // early. The deadline is tested after the queue is drained, so damage already queued is
        // returned even when it has passed.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        // The result is not needed: after data, a timeout or a signal, the loop looks at the queue
        // and the clock again.
        poll(&connection, 1, static_cast<int>(left.count()));
    }
}

std::optional<std::uint32_t> XWatch::pixel(int x, int y) {
    if (shown == 0) {
        return std::nullopt;
    }
    XImage* image = XGetImage(display, shown, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::nullopt;
    }
    // Drops whatever lies above the 24 colour bits: 0xff463c14 becomes 0x463c14.
    const auto value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffff);
    XDestroyImage(image);
    return value;
}

void XWatch::press_space() {
    const KeyCode space = XKeysymToKeycode(display, XK_space);
    XTestFakeKeyEvent(display, space, True, CurrentTime);
    XTestFakeKeyEvent(display, space, False, CurrentTime);
    // Sends both key events now instead of leaving them in Xlib's output buffer until a later
    // call.
    XFlush(display);
}
