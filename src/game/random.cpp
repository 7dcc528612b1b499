// A process-wide Mersenne Twister, seeded from the operating system's entropy so every run
// plays differently.
#include "game/random.h"

#include <random>

namespace {

std::mt19937& engine() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

int uniform(int low, int high) {
    return std::uniform_int_distribution<int>{low, high}(engine());
}

}  // namespace

int random_index(int count) {
    return uniform(0, count - 1);
}

int random_coin() {
    return uniform(0, 1);
}

int random_step(int first, int last, int step) {
    const int choices = (last - first + step - 1) / step;
    return first + step * uniform(0, choices - 1);
}

void seed_random(std::uint32_t seed) {
    engine().seed(seed);
}
