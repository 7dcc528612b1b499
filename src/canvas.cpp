// The canvas's bookkeeping: what the frame on screen drew where, and where the next one differs.
#include "canvas.h"

#include <algorithm>

#include "picture.h"

namespace {

// Sea, ground, ground line, the fish, two pictures for each of a few columns, the score: room
// enough that no frame has to allocate.
constexpr std::size_t USUAL_STEPS = 16;
// Each step can make two areas.
constexpr std::size_t MAX_UNSHOWN = 2 * USUAL_STEPS;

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
    changes.reserve(MAX_UNSHOWN);
    unshown.reserve(MAX_UNSHOWN);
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
        unshow(area);
    }
}

void Canvas::draw(SDL_Surface* picture, const SDL_Rect& at) {
    steps.push_back(DrawStep{picture, SDL_Rect{at.x, at.y, picture->w, picture->h}, Color{},
                             picture->userdata == this});
    if (overlay) {
        write_step(screen, steps.back(), screen->clip_rect);
        unshow(steps.back().rect);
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
                unshow(area);
            }
        }
    } else {
        write_steps(screen->clip_rect);
        unshow(screen->clip_rect);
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

const std::vector<SDL_Rect>& Canvas::to_show() {
    // A surface made anew may show anything, and so may a window that lost its picture.
    if (screen != nullptr && (window_stale || screen != shown_on || screen->userdata != this)) {
        unshown.assign(1, screen->clip_rect);
    }
    return unshown;
}

void Canvas::shown() {
    unshown.clear();
    window_stale = false;
    shown_on = screen;
    if (screen != nullptr) {
        screen->userdata = this;
    }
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

// An area already in the list is not shown twice, nor one within it.
void Canvas::unshow(const SDL_Rect& area) {
    SDL_Rect part{};
    if (SDL_IntersectRect(&area, &screen->clip_rect, &part) == SDL_FALSE) {
        return;
    }
    const auto within = [](const SDL_Rect& inner, const SDL_Rect& outer) {
        SDL_Rect both{};
        return SDL_IntersectRect(&inner, &outer, &both) == SDL_TRUE &&
               SDL_RectEquals(&both, &inner) == SDL_TRUE;
    };
    for (const SDL_Rect& listed : unshown) {
        if (within(part, listed)) {
            return;
        }
    }
    std::erase_if(unshown, [&](const SDL_Rect& listed) { return within(listed, part); });
    // Frames drawn with no present between them (a benchmark's, a test's) would make the list
    // grow without end; past what any frame needs, the whole screen is as good.
    if (unshown.size() >= MAX_UNSHOWN) {
        unshown.assign(1, screen->clip_rect);
        return;
    }
    unshown.push_back(part);
}

void Canvas::write_steps(const SDL_Rect& area) const {
    for (const DrawStep& step : steps) {
        write_step(screen, step, area);
    }
}
