// Fish motion and drawing.
#include "game/fish.h"

#include "game/assets.h"
#include "game/constants.h"
#include "platform/audio_out.h"
#include "platform/picture.h"
#include "platform/sound.h"

Fish::Fish()
    : image(load_picture(FISH_PICTURE)),
      sound(load_sound(SWIM_SOUND)),
      rect(picture_rect(*image)),
      width(image->w),
      height(image->h) {
    reset();
}

void Fish::reset() {
    rect.x = FISH_START_X;
    rect.y = FISH_START_Y;
    dy = 0.0;
}

void Fish::swim() {
    dy = KICK_SPEED;
    play_sound(sound);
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
    // Capped after the move, so the fastest step is half a pixel over the cap before the fraction
    // is dropped.
    if (dy > MAX_FALL_SPEED) {
        dy = MAX_FALL_SPEED;
    }
}

void Fish::draw(Canvas& screen) const {
    screen.draw(image, rect);
}
