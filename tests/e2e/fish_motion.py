"""Telling from the fish's heights seen in screenshots whether each SPACE kicked it as the
game's rules say, without knowing in which frames the pictures were taken or the presses
taken in.

The fish is reset to row 250 at rest, and in each play frame gets half a pixel per frame of
speed added and moves by its speed, the fraction dropped; it stops at the top edge and rests
on the bottom edge. A kick sets its speed to -10 before that frame's move. FishMotion keeps
every state (row, speed, kicks taken in) the fish can be in, given the heights seen so far
and how many times SPACE was pressed before each: any number of frames may pass between two
pictures, and a press may be taken in any frame after it was sent. KickProof holds the game's
rule against other rules (another speed, a kick added to the speed instead of setting it):
a kick is proven once the pictures fit the game's rule, no longer fit a fish that was not
kicked, and fit no other rule taken in within TAKEN_WITHIN frames of the picture on which
SPACE was pressed. That bound tells the rules apart (a faster kick taken in later, from lower
down, would reach the same heights), and it is met, with a frame to spare, by a press sent
while the game is held: the game takes it in when it next reads its events, in the frame it
draws next or, held after reading them, in the one after. The game's own rule is held to no
bound, so that a slower machine can never make the right kick look wrong.

Not every moment can prove a kick: pressed at some heights and speeds, the game's kick taken in
at once and a slightly weaker one taken in a frame or two later pass through the same row with
the same speed, and no picture after can tell them apart. A test therefore presses only where
KickProof.provable says the pictures of the next frames will prove the kick, whichever of the
frames it may be taken in.

The numbers of the motion are this model's own, written again rather than read from the game,
so that the model is a second statement of the rules; test_model_numbers.py holds them against
the game's.
"""

SCREEN_HEIGHT = 700
START_Y = 250
GRAVITY = 0.5
MAX_FALL_SPEED = 20.0
KICK_SPEED = -10.0


def setting(speed):
    def rule(dy):
        return speed

    rule.__doc__ = f"a kick setting the speed to {speed:g}"
    return rule


def adding(speed):
    def rule(dy):
        return dy + speed

    rule.__doc__ = f"a kick adding {speed:g} to the speed"
    return rule


# What a faulty kick might do instead: set any other upward speed up to FASTEST_OTHER_KICK, in
# the steps of GRAVITY that the game's speeds come in, or add the kick to a fall instead of
# cancelling it.
FASTEST_OTHER_KICK = -20.0
OTHER_RULES = [
    setting(-step * GRAVITY)
    for step in range(1, round(-FASTEST_OTHER_KICK / GRAVITY) + 1)
    if -step * GRAVITY != KICK_SPEED
] + [adding(KICK_SPEED)]
TAKEN_WITHIN = 3
# The frames in which a press sent while the game is held is taken in (see above), and how many
# frames' pictures KickProof.provable may count on to prove a kick.
TAKEN_IN_FRAMES = (1, 2)
PROOF_FRAMES = 12


class FishMotion:
    """The states the fish of one round can be in, with `kick(dy)` the speed a kick gives;
    `height` is the picture's, `top_row` the first row of it that shows. With `within`, a
    press is taken in no later than that many frames after the last picture before it.
    A state is (row, speed, presses taken in, frames since the last press while it waits)."""

    def __init__(self, kick, height, top_row, within=None):
        self.kick = kick
        self.height = height
        self.top_row = top_row
        self.within = within
        self.presses = 0
        # The round's first frame: reset, then moved once.
        self.states = {self._moved(START_Y, 0.0) + (0, 0)}

    def _moved(self, y, dy):
        dy += GRAVITY
        y = int(y + dy)
        if y <= 0:
            y = 0
        if y + self.height > SCREEN_HEIGHT:
            y, dy = SCREEN_HEIGHT - self.height, 0.0
        return y, min(dy, MAX_FALL_SPEED)

    def _next(self, state):
        y, dy, taken, waited = state
        # Only a bound needs the frames counted; without one the states stay finitely many.
        waiting = taken < self.presses and self.within is not None
        if not (waiting and waited + 1 >= self.within):
            yield self._moved(y, dy) + (taken, waited + 1 if waiting else 0)
        # Presses not taken in yet may come in this frame, one or more of them at once.
        for more in range(1, self.presses - taken + 1):
            yield self._moved(y, self.kick(dy)) + (taken + more, 0)

    def pressed(self):
        self.presses += 1
        self.states = {(y, dy, taken, 0) for y, dy, taken, _ in self.states}

    def seen(self, top):
        """A picture with the fish's top row at `top`, drawn in the frame of the last picture
        seen or in a later one."""
        reached, pending = set(self.states), list(self.states)
        while pending:
            for after in self._next(pending.pop()):
                if after not in reached:
                    reached.add(after)
                    pending.append(after)
        self.states = {state for state in reached if state[0] + self.top_row == top}

    def fits(self):
        return bool(self.states)

    def all_taken(self):
        """Whether the pictures prove every press taken in."""
        return bool(self.states) and all(state[2] == self.presses for state in self.states)

    def any_taken(self):
        return any(state[2] == self.presses for state in self.states)

    def following(self, kick, within):
        """The same states, with the next kicks given by `kick` instead."""
        other = FishMotion(kick, self.height, self.top_row, within)
        other.presses, other.states = self.presses, set(self.states)
        return other


class KickProof:
    """The game's rule and every other rule, fed the same pictures and presses."""

    def __init__(self, height, top_row):
        self.game = FishMotion(setting(KICK_SPEED), height, top_row)
        self.others = []

    def pressed(self):
        # The kicks before this one are proven the game's; this one is held against the rest.
        self.others = [self.game.following(rule, TAKEN_WITHIN) for rule in OTHER_RULES]
        for motion in [self.game] + self.others:
            motion.pressed()

    def seen(self, top):
        for motion in [self.game] + self.others:
            motion.seen(top)

    def contradicted(self):
        """The pictures fit no fish moving by the game's rule."""
        return not self.game.fits()

    def proven(self):
        return self.game.all_taken() and not any(other.any_taken() for other in self.others)

    def falling(self):
        """The pictures show the fish sinking (or resting), whichever state it is in."""
        return all(dy >= 0 for _, dy, _, _ in self.game.states)

    def still_fitting(self):
        """The other rules the pictures since the last press still fit, described."""
        return [rule.__doc__ for rule, other in zip(OTHER_RULES, self.others)
                if other.any_taken()]

    def _copy(self):
        copy = KickProof.__new__(KickProof)
        copy.game = self.game.following(self.game.kick, None)
        copy.others = [other.following(other.kick, other.within) for other in self.others]
        return copy

    def provable(self):
        """Whether SPACE pressed now would be proven by pictures of the next PROOF_FRAMES
        frames, one a frame, from every state the fish may be in, whichever frame of
        TAKEN_IN_FRAMES took it in."""
        for y, dy, _, _ in self.game.states:
            for taken_in in TAKEN_IN_FRAMES:
                trial = self._copy()
                trial.pressed()
                row, speed = y, dy
                for frame in range(1, PROOF_FRAMES + 1):
                    if frame == taken_in:
                        speed = self.game.kick(speed)
                    row, speed = self.game._moved(row, speed)
                    trial.seen(row + self.game.top_row)
                    if trial.proven():
                        break
                else:
                    return False
        return True
