// Prints a few draws of the game's random source, so a test can compare two runs.
#include <cstdio>

#include "game/random.h"

int main() {
    for (int i = 0; i < 32; ++i) {
        std::printf("%d ", random_step(200, 300, 4));
    }
    std::printf("\n");
    return 0;
}
