"""Prints the benchmark's table: each figure, its target, the value measured and whether it
was met, from frame_bench's JSON output and session_probe's "name value" lines; then the
Linux release package beside the development build's, from the release build's frame_bench
output and each package's "name value" lines (its size, and session_probe --startup-only).

    python3 bench/print_table.py FRAMES_JSON SESSION_TXT \
        [RELEASE_FRAMES_JSON DEV_PACKAGE_TXT RELEASE_PACKAGE_TXT [WEB_TXT]]

and with WEB_TXT (bench/web_probe.py's lines) the web release beside the native game.
"""

import json
import sys


def frame_figures(path):
    """Counters of each frame_bench benchmark, keyed by its name without the run options."""
    with open(path, encoding="utf-8") as results:
        benchmarks = json.load(results)["benchmarks"]
    return {entry["name"].split("/iterations:")[0]: entry for entry in benchmarks}


def session_figures(path):
    """The "name value" lines of a file, as a dictionary."""
    figures = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            name, value = line.split()
            figures[name] = float(value)
    return figures


def main(frames_path, session_path):
    frames = frame_figures(frames_path)
    session = session_figures(session_path)
    play = frames["play_frame/two_columns"]
    new_column = frames["play_frame/new_column"]
    menu = frames["menu_frame"]

    # A round always has its music, so play is held to the loop drawing nothing with the music
    # playing, measured in the same run.
    play_cpu_limit = session["idle_loop_music_cpu_percent"] + 0.5
    # (figure, target text, measured value, unit, met)
    rows = [
        ("play frame (two columns), median", "<= 0.04 ms", play["median_ms"], "ms",
         play["median_ms"] <= 0.04),
        ("play frame (two columns), 99th percentile", "<= 0.50 ms", play["p99_ms"], "ms",
         play["p99_ms"] <= 0.50),
        ("heap allocations per play frame", "0", play["allocs_per_frame"], "",
         play["allocs_per_frame"] == 0),
        ("frame creating a column, median", "<= 2 ms", new_column["median_ms"], "ms",
         new_column["median_ms"] <= 2.0),
        ("frame creating a column, 99th percentile", "", new_column["p99_ms"], "ms", None),
        ("menu frame, median", "<= 0.05 ms", menu["median_ms"], "ms", menu["median_ms"] <= 0.05),
        ("start-up to first frame shown, median", "<= 100 ms", session["startup_ms_median"],
         "ms", session["startup_ms_median"] <= 100),
        ("peak resident memory, one-minute session", "<= 30 MB",
         session["peak_rss_mib"] * 1.048576, "MB", session["peak_rss_mib"] * 1.048576 <= 30),
        ("frame interval in play, median", "16-17 ms", session["play_frame_interval_median_ms"],
         "ms", 16 <= session["play_frame_interval_median_ms"] <= 17),
        ("frame interval in play, 99th percentile", "<= 18 ms",
         session["play_frame_interval_p99_ms"], "ms", session["play_frame_interval_p99_ms"] <= 18),
        ("CPU of one core, menu", "<= 0.5 %", session["menu_cpu_percent"], "%",
         session["menu_cpu_percent"] <= 0.5),
        ("presents in 10 s of menu, after its first frame", "0", session["menu_presents"], "",
         session["menu_presents"] == 0),
        ("CPU of one core, play", f"<= {play_cpu_limit:.2f} %", session["play_cpu_percent"],
         "%", session["play_cpu_percent"] <= play_cpu_limit),
        ("CPU of one core, the same loop drawing nothing", "", session["idle_loop_cpu_percent"],
         "%", None),
        ("CPU of one core, that loop with the music playing", "",
         session["idle_loop_music_cpu_percent"], "%", None),
    ]
    width = max(len(row[0]) for row in rows)
    print(f"{'figure':<{width}}  {'target':>11}  {'measured':>11}  met")
    for figure, target, value, unit, met in rows:
        measured = f"{value:.3f} {unit}".strip()
        verdict = "" if met is None else "yes" if met else "NO"
        print(f"{figure:<{width}}  {target:>11}  {measured:>11}  {verdict}")
    print()
    print(f"In-process frames: {int(play['iterations'])} play, {int(new_column['iterations'])} "
          f"creating a column, {int(menu['iterations'])} menu; times are of single frames.")
    print(f"Play stretch: {session['play_share_percent']:.0f} % of sampled frames were play, "
          "the rest the menu between a crash and the next SPACE.")
    print("Play's processor target is the loop with the music plus 0.5 percentage points.")
    for status in ("worst_exit_status", "idle_loop_exit_status", "idle_loop_music_exit_status"):
        if session[status] != 0:
            print(f"WARNING: {status} {session[status]:.0f}: a run did not quit cleanly")


def print_beside(title, left, right, rows):
    """A table of (figure, target, left value, right value, unit, met by the right one)."""
    width = max(len(row[0]) for row in rows + [(title,)])
    print()
    print(f"{title:<{width}}  {'target':>9}  {left:>11}  {right:>11}  met")
    for figure, target, one, other, unit, met in rows:
        verdict = "" if met is None else "yes" if met else "NO"
        cells = [f"{value:.3f} {unit}".strip() if value is not None else ""
                 for value in (one, other)]
        print(f"{figure:<{width}}  {target:>9}  {cells[0]:>11}  {cells[1]:>11}  {verdict}")


def release_table(dev_frames, release_frames_path, dev_package_path, release_package_path):
    """The release package beside the development build's: (figure, target, development
    value, release value, unit, met by the release build)."""
    release_frames = frame_figures(release_frames_path)
    dev_package = session_figures(dev_package_path)
    release_package = session_figures(release_package_path)
    dev_column = dev_frames["play_frame/new_column"]["median_ms"]
    release_column = release_frames["play_frame/new_column"]["median_ms"]
    megabytes = 1e-6
    rows = [
        ("one-file package size", "<= 5 MB", dev_package["package_bytes"] * megabytes,
         release_package["package_bytes"] * megabytes, "MB",
         release_package["package_bytes"] * megabytes <= 5),
        ("package start-up to first menu frame, median", "",
         dev_package["startup_ms_median"], release_package["startup_ms_median"], "ms", None),
        ("frame creating a column, median", "<= 2 ms", dev_column, release_column, "ms",
         release_column <= 2.0),
    ]
    print_beside("release package beside the development build", "development", "release", rows)
    for name, package in (("development", dev_package), ("release", release_package)):
        if package["worst_exit_status"] != 0:
            print(f"WARNING: the {name} package did not quit cleanly")


def web_table(frames, session, release_package_path, web_path):
    """The web release in headless chromium beside the native game: the Linux release
    package's size, the development build's start-up, in-process frames and processor use."""
    native_package = session_figures(release_package_path)
    web = session_figures(web_path)
    play = frames["play_frame/two_columns"]
    native_presents = session["play_presents_per_second"]
    megabytes = 1e-6
    rows = [
        ("download, compressed (gzip -9 for the web)", "<= 4 MB",
         native_package["package_bytes"] * megabytes, web["download_gzip_bytes"] * megabytes,
         "MB", web["download_gzip_bytes"] * megabytes <= 4),
        ("download, raw", "", None, web["download_bytes"] * megabytes, "MB", None),
        ("start (web: navigation) to first menu frame", "<= 1.5 s",
         session["startup_ms_median"], web["first_menu_frame_ms_median"], "ms",
         web["first_menu_frame_ms_median"] <= 1500),
        ("play frame's work, median", "<= 1 ms", play["median_ms"],
         web["play_frame_work_ms_median"], "ms", web["play_frame_work_ms_median"] <= 1),
        ("play frame's work, 99th percentile", "", play["p99_ms"],
         web["play_frame_work_ms_p99"], "ms", None),
        ("of which the present (putImageData), median", "", None,
         web["play_present_ms_median"], "ms", None),
        ("presents a second in play", "± 3 %", native_presents,
         web["play_presents_per_second"], "",
         abs(web["play_presents_per_second"] - native_presents) <= 0.03 * native_presents),
        ("presents a second in play, Firefox ESR", "± 3 %", native_presents,
         web["firefox_play_presents_per_second"], "",
         abs(web["firefox_play_presents_per_second"] - native_presents)
         <= 0.03 * native_presents),
        ("CPU of one core, menu", "", session["menu_cpu_percent"], web["menu_cpu_percent"],
         "%", None),
        ("CPU of one core, play", "", session["play_cpu_percent"], web["play_cpu_percent"],
         "%", None),
    ]
    print_beside("web release (headless chromium) beside the native game", "native", "web", rows)
    print("Native: the Linux release package's size; the development build's start-up,")
    print("in-process frames (the game's own work, without the present) and processor use.")
    print("Web: the page's files; a frame's work is all the page runs between the frame clock's")
    print("sleeps, the present included; processor use is that of all the browser's processes.")
    first_visit_table(web)


# The first visit as the web release of main at a61c0b4 made it (music at 265 kb/s, -O2, the
# game's files compressed only as sent), measured by bench/web_probe.py on 2027-01-04.
FIRST_VISIT_BEFORE = {
    "first_visit_bytes": 3803998, "bytes_before_first_menu": 3803998,
    "first_visit_bytes.bubbletide.data": 2984264, "first_visit_bytes.bubbletide.wasm": 736154,
    "first_visit_bytes.bubbletide.js": 49807, "first_visit_bytes.icon-192.png": 20482,
    "first_visit_bytes.icon.png": 5828, "first_visit_bytes.index.html": 6886,
    "first_visit_bytes.manifest.webmanifest": 577, "first_menu_ms_slow_4g": 4334,
    "first_menu_ms_fast_3g": 22954, "first_menu_ms_cpu_4x": 452,
}


def first_visit_table(web):
    """A player's first visit beside the same figures before the web release was cut down."""
    megabytes = 1e-6
    before = FIRST_VISIT_BEFORE
    rows = [(f"  {name.split('.', 1)[1]}", "", before.get(name, 0) * megabytes or None,
             web[name] * megabytes, "MB", None)
            for name in sorted(web) if name.startswith("first_visit_bytes.")]
    rows = [
        ("first visit, bytes on the wire", "<= 2.4 MB", before["first_visit_bytes"] * megabytes,
         web["first_visit_bytes"] * megabytes, "MB", web["first_visit_bytes"] * megabytes <= 2.4),
        *rows,
        ("bytes before the first menu frame", "", before["bytes_before_first_menu"] * megabytes,
         web["bytes_before_first_menu"] * megabytes, "MB", None),
        ("first menu frame, Slow 4G (9 Mb/s, 150 ms)", "<= 3.0 s",
         before["first_menu_ms_slow_4g"], web["first_menu_ms_slow_4g"], "ms",
         web["first_menu_ms_slow_4g"] <= 3000),
        ("first menu frame, Fast 3G (1.6 Mb/s, 562 ms)", "<= 15 s",
         before["first_menu_ms_fast_3g"], web["first_menu_ms_fast_3g"], "ms",
         web["first_menu_ms_fast_3g"] <= 15000),
        ("first menu frame, 4x CPU slowdown", "<= 400 ms", before["first_menu_ms_cpu_4x"],
         web["first_menu_ms_cpu_4x"], "ms", web["first_menu_ms_cpu_4x"] <= 400),
    ]
    print_beside("a first visit (chromium, nothing kept; medians)", "a61c0b4", "now", rows)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
    if len(sys.argv) >= 6:
        release_table(frame_figures(sys.argv[1]), *sys.argv[3:6])
    if len(sys.argv) == 7:
        web_table(frame_figures(sys.argv[1]), session_figures(sys.argv[2]), sys.argv[5],
                  sys.argv[6])
