"""What Bubbletide's window should show, read from a screenshot.

Each check returns a list of problems, empty when the picture is right, so a test that
polls for a picture can say what was still wrong when its deadline passed.
"""

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
SEA = (80, 180, 220)
GROUND = (140, 120, 40)
DARK_GROUND = (70, 60, 20)

WIDTH, HEIGHT = 900, 700

# The menu box, outline included: columns 230-669, rows 300-399.
BOX_X0, BOX_Y0, BOX_X1, BOX_Y1 = 230, 300, 670, 400
OUTLINE = 4

GROUND_LINE_TOP, GROUND_TOP = 649, 653

# The fish picture is 56 x 40 and drawn at x = 250; its opaque pixels start one column in.
FISH_X0, FISH_X1 = 250, 306
FISH_MAX_HEIGHT = 40

# Left of the fish and below the score, a play frame shows only sea and ground until a
# column has scrolled all the way across, which takes far longer than any check here.
CLEAR_X1 = FISH_X0
CLEAR_Y0 = 80


def menu_problems(image):
    """The menu box with its fill, its outline and the prompt centred in it."""
    problems = []
    x0, y0, x1, y1 = BOX_X0, BOX_Y0, BOX_X1, BOX_Y1
    outline_whole = (
        image.all_of(DARK_GROUND, x0, y0, x1, y0 + OUTLINE)
        and image.all_of(DARK_GROUND, x0, y1 - OUTLINE, x1, y1)
        and image.all_of(DARK_GROUND, x0, y0, x0 + OUTLINE, y1)
        and image.all_of(DARK_GROUND, x1 - OUTLINE, y0, x1, y1)
    )
    if not outline_whole:
        problems.append("menu box outline missing or misplaced")
    # The prompt fits between rows 316 and 384; the bands above and below are bare fill.
    inner_x0, inner_x1 = x0 + OUTLINE, x1 - OUTLINE
    if not (
        image.all_of(GROUND, inner_x0, y0 + OUTLINE, inner_x1, 316)
        and image.all_of(GROUND, inner_x0, 384, inner_x1, y1 - OUTLINE)
    ):
        problems.append("menu box fill missing or misplaced")
    text_columns = [
        x
        for x in range(inner_x0, inner_x1)
        if any(image.pixel(x, y) != GROUND for y in range(316, 384))
    ]
    dark = image.count(DARK_GROUND, inner_x0, 316, inner_x1, 384)
    if not text_columns or dark < 500:
        problems.append("no prompt in the menu box")
    else:
        left, right = text_columns[0], text_columns[-1]
        if right - left < 300 or abs((left + right) / 2 - WIDTH / 2) > 15:
            problems.append(f"prompt spans columns {left}-{right}, not a centred line")
    return problems


def black_around_box_problems(image):
    """Nothing but black outside the menu box, as on the first frame."""
    clear = (
        image.all_of(BLACK, 0, 0, WIDTH, BOX_Y0)
        and image.all_of(BLACK, 0, BOX_Y1, WIDTH, HEIGHT)
        and image.all_of(BLACK, 0, BOX_Y0, BOX_X0, BOX_Y1)
        and image.all_of(BLACK, BOX_X1, BOX_Y0, WIDTH, BOX_Y1)
    )
    return [] if clear else ["something other than black outside the menu box"]


def scenery_problems(image, x1=CLEAR_X1):
    """Sea, the ground strip and the ground line in columns 0 up to x1, where nothing else
    covers them."""
    problems = []
    if not image.all_of(SEA, 0, CLEAR_Y0, x1, GROUND_LINE_TOP):
        problems.append(f"no clear sea in columns 0-{x1 - 1}")
    if not image.all_of(DARK_GROUND, 0, GROUND_LINE_TOP, x1, GROUND_TOP):
        problems.append("no ground line on rows 649-652")
    if not image.all_of(GROUND, 0, GROUND_TOP, x1, HEIGHT):
        problems.append("no ground strip on rows 653-699")
    return problems


def score_problems(image):
    """White score text centred near (100, 50), as wide as "Score: N"."""
    whites = [
        (x, y)
        for y in range(0, CLEAR_Y0)
        for x in range(0, CLEAR_X1)
        if image.pixel(x, y) == WHITE
    ]
    if len(whites) < 200:
        return ["no white score text near (100, 50)"]
    xs = [x for x, _ in whites]
    ys = [y for _, y in whites]
    centre = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)
    width = max(xs) - min(xs)
    if abs(centre[0] - 100) > 6 or abs(centre[1] - 50) > 6 or not 100 <= width <= 180:
        return [f"score text centred at {centre}, {width} px wide"]
    return []


def background_at(y):
    """The colour a play frame has at row y where nothing is drawn over the scenery."""
    if y >= GROUND_TOP:
        return GROUND
    return DARK_GROUND if y >= GROUND_LINE_TOP else SEA


def fish_rows(image):
    """(top, bottom) rows of the fish: the blob that is not scenery in the columns around
    x = 250. None if it lies outside the fish's own columns or is taller than the fish
    (a column passing by)."""
    rows = []
    left, right = WIDTH, -1
    x0, x1 = FISH_X0 - 10, FISH_X1 + 10
    for y in range(HEIGHT):
        scenery = bytes(background_at(y))
        start = (y * image.width + x0) * 3
        row = image.rgb[start : start + (x1 - x0) * 3]
        if row == scenery * (x1 - x0):
            continue
        columns = [i for i in range(x1 - x0) if row[i * 3 : i * 3 + 3] != scenery]
        rows.append(y)
        left = min(left, x0 + columns[0])
        right = max(right, x0 + columns[-1])
    if not rows or rows[-1] - rows[0] >= FISH_MAX_HEIGHT:
        return None
    if left < FISH_X0 or right >= FISH_X1 or left > FISH_X0 + 3:
        return None
    return rows[0], rows[-1]


# How far columns move left in each play frame.
SCROLL_SPEED = 4


def clear_ahead(image, frames):
    """True when the fish is alone in its columns and no column is near enough to reach them
    within `frames` frames: in the sea right of the fish there is nothing but sea as far as
    columns move in that time."""
    if fish_rows(image) is None:
        return False
    return image.all_of(SEA, FISH_X1 + 10, 0, FISH_X1 + 10 + SCROLL_SPEED * frames,
                        GROUND_LINE_TOP)


def play_problems(image):
    """A play frame: scenery (where the menu box was too), the fish at x = 250 and the
    score."""
    problems = scenery_problems(image)
    if fish_rows(image) is None:
        problems.append("no fish at x = 250")
    return problems + score_problems(image)


# Where a column stands in the picture that ends a round with the fish resting on the floor:
# the first x it is drawn at that overlaps the fish (fish_x + fish width = 306 > 304) is found
# by the next frame's crash test, which still moves it once more before the menu comes.
FLOOR_CRASH_X = 300
# Rows that every picture standing on the bottom edge covers, above the resting fish and below
# the menu box.
FLOOR_CRASH_ROWS = range(590, GROUND_LINE_TOP)


def floor_crash_problems(image, pipes):
    """The column that ran into the fish on the floor stands at x = 300: on rows the box and the
    fish leave bare, the opaque middle of one of `pipes` ((width, height, pixels) of each pipe
    picture, as read_png_rgba gives them) stands there, on the bottom edge."""
    for width, height, pixels in pipes:
        top = HEIGHT - height + 2
        opaque = [x for x in range(width) if all(pixels[y * width + x][3] == 255
                                                  for y in range(height))]
        if all(
            image.pixel(FLOOR_CRASH_X + x, y) == pixels[(y - top) * width + x][:3]
            for y in FLOOR_CRASH_ROWS
            for x in opaque
        ):
            return []
    return [f"no pipe standing at x = {FLOOR_CRASH_X} by the fish on the floor"]


def crashed_menu_problems(image):
    """The menu box over the last play frame, whose scenery still shows left of it."""
    return menu_problems(image) + scenery_problems(image, BOX_X0)


def menu_screen_origin(image):
    """Where in a larger picture (a desktop's) the game's screen has its top-left corner, found
    by the first menu box outline's top edge that lies wholly in the picture; None if there is
    none yet."""
    edge = bytes(DARK_GROUND) * (BOX_X1 - BOX_X0)
    at = image.rgb.find(edge)
    while at >= 0:
        x, y = at // 3 % image.width, at // 3 // image.width
        if at % 3 == 0 and x + (BOX_X1 - BOX_X0) <= image.width:
            return x - BOX_X0, y - BOX_Y0
        at = image.rgb.find(edge, at + 1)
    return None
