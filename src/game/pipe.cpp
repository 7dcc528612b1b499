// Pipe columns: their random make-up, scrolling, and hit test.
#include "game/pipe.h"

#include "game/assets.h"
#include "game/constants.h"
#include "game/random.h"
#include "platform/picture.h"

namespace {

// Each picture reaches this far past the screen edge it hangs from or stands on, so no
// sliver of sea shows between a pipe and the edge.
constexpr int OVERHANG = 2;

bool overlaps(const SDL_Rect& at, int width, int height, const Fish& fish) {
    return at.x + width > fish.rect.x && at.x < fish.rect.x + fish.width &&
           at.y < fish.rect.y + fish.height && at.y + height > fish.rect.y;
}

}  // namespace

Pipe::Pipe() : lpipe(load_picture(LONG_PIPE)) {
    lpipe_rect = picture_rect(*lpipe);
    lpipe_width = lpipe->w;
    lpipe_height = lpipe->h;
    spipe = load_picture(ALTERNATE_PIPES.at(random_index(ALTERNATE_PIPES.size())));
    spipe_rect = picture_rect(*spipe);
    spipe_width = spipe->w;
    spipe_height = spipe->h;
    set_pos();
}

void Pipe::set_pos() {
    lpipe_rect.x = SCREEN_WIDTH;
    spipe_rect.x = SCREEN_WIDTH;
    if (random_coin() == 1) {
        lpipe_rect.y = -OVERHANG;
        spipe_rect.y = SCREEN_HEIGHT - spipe_height + OVERHANG;
    } else {
        spipe_rect.y = -OVERHANG;
        lpipe_rect.y = SCREEN_HEIGHT - lpipe_height + OVERHANG;
    }
}

void Pipe::update() {
    lpipe_rect.x -= SCROLL_SPEED;
    spipe_rect.x -= SCROLL_SPEED;
}

// Only the alternate picture counts: both share x, and the pictures are made equally wide.
bool Pipe::out_of_screen() const {
    return spipe_rect.x + spipe_width <= 0;
}

// Whole rectangles, transparent corners included; rectangles that only share an edge
// line do not touch.
bool Pipe::check_crash(const Fish& fish) const {
    return overlaps(lpipe_rect, lpipe_width, lpipe_height, fish) ||
           overlaps(spipe_rect, spipe_width, spipe_height, fish);
}

void Pipe::draw(Canvas& screen) const {
    screen.draw(lpipe, lpipe_rect);
    screen.draw(spipe, spipe_rect);
}
