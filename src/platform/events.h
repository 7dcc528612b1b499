// Taking the window's and the keyboard's events from the system, in the game's own terms.
#pragma once

#include <vector>

// What the game hears of: a request to quit, a key pressed, or the window's picture lost
// (another window lay over it, or its surface was made anew for a change of size).
enum class EventKind { Quit, KeyDown, WindowChanged };

// The keys the game tells apart.
enum class Key { Space, Other };

struct Event {
    EventKind kind;
    // For a key press: which key, and whether the system repeats it while the key is held.
    Key key = Key::Other;
    bool repeat = false;
};

// Replaces batch with the events now pending that are one of the kinds above, in arrival order;
// every other event is taken from the queue and dropped. Reusing one batch from frame to frame
// keeps draining the queue from allocating.
void take_events(std::vector<Event>& batch);
