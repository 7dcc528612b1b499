// The canvas's bookkeeping: what the frame on screen drew where, and where the next one differs.
#include "game/canvas.h"

#include <algorithm>

namespace {

// Sea, ground, ground line, the fish, two pictures for each of a few columns, the score: room
// enough that no frame has to allocate.
constexpr std::size_t USUAL_STEPS = 16;
// Each step can make two areas.
constexpr std::size_t MAX_UNSHOWN = 2 * USUAL_STEPS;

bool within(const SDL_Rect& inner, const SDL_Rect& outer) {
    SDL_Rect both{};
    return SDL_IntersectRect(&inner, &outer, &both) == SDL_TRUE &&
           SDL_RectEquals(&both, &inner) == SDL_TRUE;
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
    begin_frame(target);
    overlay = true;
}

void Canvas::fill(const SDL_Rect& area, Color color) {
    steps.push_back(Step{nullptr, 0, area, color});
}

void Canvas::draw(const Picture& picture, const SDL_Rect& at) {
    steps.push_back(
        Step{picture.get(), picture.serial(), SDL_Rect{at.x, at.y, picture->w, picture->h}, {}});
}

void Canvas::paint() {
    const bool holds_painted = painted_on == screen;
    // Until this frame is wholly written, the screen holds no frame the canvas knows.
    painted_on = nullptr;
    if (overlay) {
        paint_overlay(holds_painted);
    } else {
        paint_whole(holds_painted);
    }
    painted.swap(steps);
    steps.clear();
    painted_overlay = overlay;
    painted_on = screen;
    // A surface the window did not show at the last present may show anything there.
    if (screen != shown_on) {
        unshown.assign(1, screen->clip_rect);
    }
}

void Canvas::window_changed() {
    painted_on = nullptr;
    shown_on = nullptr;
}

const std::vector<SDL_Rect>& Canvas::to_show() const {
    return unshown;
}

void Canvas::shown() {
    unshown.clear();
    shown_on = screen;
}

void Canvas::paint_whole(bool holds_painted) {
    if (!holds_painted || painted_overlay) {
        write_steps(screen->clip_rect);
        unshow(screen->clip_rect);
        return;
    }
    find_changes();
    for (const SDL_Rect& change : changes) {
        SDL_Rect area{};
        if (SDL_IntersectRect(&change, &screen->clip_rect, &area) == SDL_TRUE) {
            write_steps(area);
            unshow(area);
        }
    }
}

void Canvas::paint_overlay(bool holds_painted) {
    if (holds_painted && shows_overlay_already()) {
        return;
    }
    write_steps(screen->clip_rect);
    for (const Step& step : steps) {
        unshow(step.rect);
    }
}

// Whether the overlay taken down is the one painted last, and drawing it again could change no
// pixel: its fills give their pixels the same colours as before, and a picture that lies on one
// of them is blended onto the same colours again.
bool Canvas::shows_overlay_already() const {
    if (!painted_overlay || painted.size() != steps.size()) {
        return false;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& before = painted[i];
        const Step& now = steps[i];
        if (before.serial != now.serial || SDL_RectEquals(&before.rect, &now.rect) == SDL_FALSE ||
            before.color != now.color) {
            return false;
        }
        const bool on_a_fill = now.picture == nullptr ||
                               std::any_of(steps.begin(), steps.end(), [&](const Step& under) {
                                   return under.picture == nullptr && within(now.rect, under.rect);
                               });
        if (!on_a_fill) {
            return false;
        }
    }
    return true;
}

// The steps of the two frames are paired in order, each picture with the same picture (by
// serial number) where both frames draw it, so that a column that left or entered changes only
// its own place. Wherever every step is paired with one just the same, with nothing drawn
// there that is not, so is every pixel.
void Canvas::find_changes() {
    changes.clear();
    const auto draws_later = [](const std::vector<Step>& frame, std::size_t from,
                                std::uint64_t serial) {
        return std::any_of(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.end(),
                           [&](const Step& step) { return step.serial == serial; });
    };
    std::size_t before = 0;
    std::size_t now = 0;
    while (before < painted.size() && now < steps.size()) {
        const Step& old_step = painted[before];
        const Step& new_step = steps[now];
        if (old_step.serial != new_step.serial && old_step.serial != 0 &&
            !draws_later(steps, now, old_step.serial)) {
            change(&old_step, nullptr);  // gone
            ++before;
        } else if (old_step.serial != new_step.serial && new_step.serial != 0 &&
                   !draws_later(painted, before, new_step.serial)) {
            change(nullptr, &new_step);  // new
            ++now;
        } else {
            change(&old_step, &new_step);
            ++before;
            ++now;
        }
    }
    for (; before < painted.size(); ++before) {
        change(&painted[before], nullptr);
    }
    for (; now < steps.size(); ++now) {
        change(nullptr, &steps[now]);
    }
}

// Notes where a pair of steps (either perhaps missing) can make the frames differ.
void Canvas::change(const Step* before, const Step* now) {
    if (before != nullptr && now != nullptr) {
        if (before->serial == now->serial && before->color == now->color &&
            SDL_RectEquals(&before->rect, &now->rect) == SDL_TRUE) {
            return;
        }
        // A step that moved a little is written once over both its places.
        if (SDL_HasIntersection(&before->rect, &now->rect) == SDL_TRUE) {
            SDL_Rect both{};
            SDL_UnionRect(&before->rect, &now->rect, &both);
            changes.push_back(both);
            return;
        }
    }
    for (const Step* step : {before, now}) {
        if (step != nullptr) {
            changes.push_back(step->rect);
        }
    }
}

// An area already in the list is not shown twice, nor one within it.
void Canvas::unshow(const SDL_Rect& area) {
    SDL_Rect part{};
    if (SDL_IntersectRect(&area, &screen->clip_rect, &part) == SDL_FALSE) {
        return;
    }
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
    for (const Step& step : steps) {
        if (step.picture != nullptr) {
            draw_picture_within(screen, step.picture, step.rect, area);
            continue;
        }
        SDL_Rect part{};
        if (SDL_IntersectRect(&step.rect, &area, &part) == SDL_TRUE) {
            fill_rect(screen, part, step.color);
        }
    }
}
