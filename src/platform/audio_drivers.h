// Which of SDL's audio drivers the mixer's output is opened on: the one asked for by name, or
// the first of SDL's own whose device opens, since a driver that starts may still have no
// device (ALSA beside a sound server that took the card, say).
#pragma once

#include <string>
#include <vector>

// SDL's own audio drivers in SDL's own order, without disk and dummy, which SDL starts only
// when they are asked for by name and which nobody hears.
std::vector<std::string> audio_drivers_to_try();

// Starts SDL's audio on each driver in turn and opens the mixer's output there, keeping the
// first that opens; each that fails is shut again before the next. Throws media_error naming
// the audio output with every driver's reason when none opens.
void open_audio_output(const std::vector<std::string>& drivers);

// The same on the driver asked for by name (SDL_AUDIODRIVER) if there is one, else on each
// of audio_drivers_to_try().
void open_audio_output();
