// How the game tells the player why it cannot go on: one line, "bubbletide: " and the reason.
#pragma once

// Writes the line to stderr. On Windows, where a game started from its icon has no console
// and nobody sees stderr, the same line is also shown in a message box that waits for the
// player to close it; in the browser, on the page in place of the game.
void report_fatal_error(const char* reason);
