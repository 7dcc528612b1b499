// The canvas's bookkeeping: what the frame on screen drew where, and where the next one differs.
#include "canvas.h"

#include <algorithm>

#include "picture.h"

namespace {

// Sea, ground, ground line, the fish, two pictures for each of a few columns, the score: room
// enough that no frame has to allocate.
constexpr std::size_t USUAL_STEPS = 16;

// A picture is the same only where it is known to be the one drawn at its address before.
bool same_step(const DrawStep& before, const DrawStep& now) {
    const bool same_picture = now.picture == nullptr ? before.picture == nullptr
                                                     : now.picture == before.picture && now.known;
    return same_picture && SDL_RectEquals(&before.rect, &now.rect) == SDL_TRUE &&
           before.color.r == now.color.r && before.color.g == now.color.g &&
           before.color.b == now.color.b;
}

void write_step(SDL_Surface* screen, const DrawStep& step, const SDL_Rect& area) {
    if (step.picture != nullptr) {
        draw_picture_within(screen, step.picture, step.rect, area);
        return;
    }
    SDL_Rect part{};
    if (SDL_IntersectRect(&step.rect, &area, &part) == SDL_TRUE) {
        fill_rect(screen, part, step.color);
    }
}

}  // namespace

Canvas::Canvas() {
    steps.reserve(USUAL_STEPS);
    painted.reserve(USUAL_STEPS);
    // Each step can make two areas.
    changes.reserve(2 * USUAL_STEPS);
}

void Canvas::begin_frame(SDL_Surface* target) {
    screen = target;
    overlay = false;
    steps.clear();
}

void Canvas::begin_overlay(SDL_Surface* target) {
    screen = target;
    overlay = true;
    steps.clear();
    painted.clear();
    painted_on = nullptr;
}

void Canvas::fill(const SDL_Rect& area, Color color) {
    steps.push_back(DrawStep{nullptr, area, color, false});
    if (overlay) {
        write_step(screen, steps.back(), screen->clip_rect);
    }
}

void Canvas::draw(SDL_Surface* picture, const SDL_Rect& at) {
    steps.push_back(DrawStep{picture, SDL_Rect{at.x, at.y, picture->w, picture->h}, Color{},
                             picture->userdata == this});
    if (overlay) {
        write_step(screen, steps.back(), screen->clip_rect);
    }
}

void Canvas::paint() {
    if (overlay) {
        return;
    }
    const bool partly = screen_shows_painted();
    // Until this frame is wholly written, the screen holds no frame the canvas knows.
    painted_on = nullptr;
    if (partly) {
        find_changes();
        for (const SDL_Rect& change : changes) {
            SDL_Rect area{};
            if (SDL_IntersectRect(&change, &screen->clip_rect, &area) == SDL_TRUE) {
                write_steps(area);
            }
        }
    } else {
        write_steps(screen->clip_rect);
    }
    // Marked only now: a picture made anew and drawn twice in this frame is new in both steps.
    for (const DrawStep& step : steps) {
        if (step.picture != nullptr) {
            step.picture->userdata = this;
        }
    }
    painted.swap(steps);
    steps.clear();
    painted_on = screen;
    screen->userdata = this;
}

bool Canvas::screen_shows_painted() const {
    return !painted.empty() && painted_on == screen && screen->userdata == this;
}

// Wherever every step is the same as in the frame before, so is every pixel.
void Canvas::find_changes() {
    changes.clear();
    const std::size_t count = std::max(painted.size(), steps.size());
    for (std::size_t i = 0; i < count; ++i) {
        const DrawStep* before = i < painted.size() ? &painted[i] : nullptr;
        const DrawStep* now = i < steps.size() ? &steps[i] : nullptr;
        if (before != nullptr && now != nullptr) {
            if (same_step(*before, *now)) {
                continue;
            }
            // A step that moved a little is written once over both its places.
            if (SDL_HasIntersection(&before->rect, &now->rect) == SDL_TRUE) {
                SDL_Rect both{};
                SDL_UnionRect(&before->rect, &now->rect, &both);
                changes.push_back(both);
                continue;
            }
        }
        for (const DrawStep* step : {before, now}) {
            if (step != nullptr) {
                changes.push_back(step->rect);
            }
        }
    }
}

void Canvas::write_steps(const SDL_Rect& area) const {
    for (const DrawStep& step : steps) {
        write_step(screen, step, area);
    }
}
