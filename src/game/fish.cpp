// Fish motion and drawing.
#include "game/fish.h"

#include "game/constants.h"
#include "platform/audio_out.h"
#include "platform/picture.h"
#include "platform/sound.h"

namespace {

constexpr int START_X = 250;
constexpr int START_Y = 250;
constexpr double GRAVITY = 0.5;
constexpr double KICK_SPEED = -10.0;
constexpr double MAX_FALL_SPEED = 20.0;

}  // namespace

Fish::Fish()
    : image(load_picture("assets/fish.png")),
      sound(load_sound("assets/swim.wav")),
      rect(picture_rect(*image)),
      width(image->w),
      height(image->h) {
    reset();
}

void Fish::reset() {
    rect.x = START_X;
    rect.y = START_Y;
    dy = 0.0;
}

void Fish::swim() {
    dy = KICK_SPEED;
    play_sound(*sound);
}

void Fish::update() {
    dy += GRAVITY;
    // The fraction is dropped toward zero, so a rising fish and a sinking one round alike.
    rect.y = static_cast<int>(rect.y + dy);
    // Pinned to the top without losing speed: gravity has to turn the fish around first.
    if (rect.y <= 0) {
        rect.y = 0;
    }
    if (rect.y + height > SCREEN_HEIGHT) {
        rect.y = SCREEN_HEIGHT - height;
        dy = 0.0;
    }
    // Capped after the move, so the fastest step is 20.5 before the fraction is dropped.
    if (dy > MAX_FALL_SPEED) {
        dy = MAX_FALL_SPEED;
    }
}

void Fish::draw(Canvas& screen) const {
    screen.draw(image, rect);
}
