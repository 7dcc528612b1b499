// Taking the window's and the keyboard's events from the system.
#pragma once

#include <SDL.h>

#include <vector>

// Replaces batch with every event now pending, in arrival order. Reusing one batch from frame
// to frame keeps draining the queue from allocating.
void take_events(std::vector<SDL_Event>& batch);
