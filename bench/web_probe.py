"""The web release in Debian's headless chromium, measured from outside the game: the download
(raw, and as a server sends it compressed with gzip -9), the time from navigation to the first
menu frame on 127.0.0.1 (median of five loads, the browser's cache off), each frame's own work
in the page (the time it runs between the frame clock's sleeps, over 10 s of play with SPACE
every 0.6 s), the present's share of it (the canvas's putImageData calls of each present) and
the presents a second and the processor time of all the browser's processes over 10 s of menu
and 10 s of play, as a share of one core (schedstat in /proc); then the presents a second over
10 s of play in Firefox ESR (tests/release/engines.py). First of all, a player's first visit
(a browser of its own each time, nothing kept): the bytes each file of it took on the wire and
those before the first menu frame, and the time from navigation to the first menu frame over
DevTools' "Fast 3G" and "Slow 4G" networks and, on 127.0.0.1, at 4x CPU slowdown (medians).
Prints one "name value" line per figure; with --first-visit, the first visit's alone.

    /usr/bin/python3 bench/web_probe.py [--first-visit] dist/bubbletide-web.zip
"""

import gzip
import os
import re
import statistics
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "release"))

from browser import Chromium, presents_a_second_of_play, serve  # noqa: E402
from engines import Firefox, private_pulseaudio  # noqa: E402

LOADS = 5
SECONDS = 10.0
KICK_EVERY = 0.6

# DevTools' network presets, as Network.emulateNetworkConditions takes them: its throughputs
# are 90 % of the nominal rates (bytes a second), its latencies per request (ms).
NETWORKS = {
    "fast_3g": {"latency": 562.5, "downloadThroughput": 1.6e6 / 8 * 0.9,
                "uploadThroughput": 750e3 / 8 * 0.9},
    "slow_4g": {"latency": 150.0, "downloadThroughput": 9e6 / 8 * 0.9,
                "uploadThroughput": 1.5e6 / 8 * 0.9},
}
CPU_SLOWDOWN = 4
# Loads over each network; on 127.0.0.1 at 4x slowdown, where the machine's load weighs most,
# more (each takes a second).
FIRST_VISITS = 3
FIRST_VISITS_CPU = 9
# The first menu frame on the slowest network comes well after the tests' deadline.
FIRST_FRAME_WAIT = 120.0
# What the page fetches after its first frame (the icons, the worker's keeping) comes within.
SETTLE_SECONDS = 3.0

# The bytes of each file of a first visit and its first menu frame: each resource's transfer
# (headers and body as sent), and which ended before the frame.
FIRST_VISIT = """(() => {
  const first = __probe.first[0];
  const entries = [...performance.getEntriesByType("navigation"),
                   ...performance.getEntriesByType("resource")];
  return entries.map((e) => [new URL(e.name).pathname.split("/").pop() || "index.html",
                             e.transferSize, e.responseEnd <= first]);
})()"""


def file_kind(name):
    """A file's name without the digits that name a build's game files by their contents."""
    return re.sub(r"\.[0-9a-f]{16}\.", ".", name)


def first_visit(url, network=None, cpu=1, settle=0.0):
    """One first visit in a browser of its own: the time to the first menu frame (ms) and
    (file, bytes, before that frame) for each file it fetched within `settle` s after it."""
    with Chromium() as browser:
        page = browser.page()
        page.call("Network.enable")
        if network is not None:
            page.call("Network.emulateNetworkConditions", offline=False, **network)
        if cpu != 1:
            page.call("Emulation.setCPUThrottlingRate", rate=cpu)
        page.open(url)
        first = page.wait_for("__probe.first && __probe.first[0]", "the first menu frame",
                              timeout=FIRST_FRAME_WAIT)
        time.sleep(settle)
        return first, page.evaluate(FIRST_VISIT)


def first_visit_figures(url):
    figures = {}
    for name, network, cpu, loads in [("slow_4g", NETWORKS["slow_4g"], 1, FIRST_VISITS),
                                      ("fast_3g", NETWORKS["fast_3g"], 1, FIRST_VISITS),
                                      (f"cpu_{CPU_SLOWDOWN}x", None, CPU_SLOWDOWN,
                                       FIRST_VISITS_CPU)]:
        # The files are counted over the first network, the time after its first frame given.
        settle = SETTLE_SECONDS if name == "slow_4g" else 0.0
        visits = [first_visit(url, network, cpu, settle) for _ in range(loads)]
        figures[f"first_menu_ms_{name}"] = statistics.median(ms for ms, _ in visits)
        if name == "slow_4g":
            files = visits[0][1]
            for kind in sorted({file_kind(file) for file, _, _ in files}):
                figures[f"first_visit_bytes.{kind}"] = sum(
                    size for file, size, _ in files if file_kind(file) == kind)
            figures["first_visit_bytes"] = sum(size for _, size, _ in files)
            figures["bytes_before_first_menu"] = sum(size for _, size, before in files
                                                     if before)
    return figures


def browser_cpu_seconds(session):
    """Processor time so far of every process in the browser's session."""
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.getsid(int(pid)) != session:
                continue
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                    total += int(stat.read().split()[0])
        except (OSError, ValueError):
            continue  # it ended while we looked
    return total * 1e-9


def cpu_percent(browser, seconds, during=None):
    before, start = browser_cpu_seconds(browser.process.pid), time.monotonic()
    next_press = start
    while time.monotonic() < start + seconds:
        if during is not None:
            during()
        next_press += KICK_EVERY
        time.sleep(max(0.0, min(next_press, start + seconds) - time.monotonic()))
    used = browser_cpu_seconds(browser.process.pid) - before
    return 100 * used / (time.monotonic() - start)


def firefox_presents_a_second(url):
    """Presents a second of play in Firefox ESR, SPACE pressed every KICK_EVERY seconds, over
    SECONDS by the page's own clock."""
    with private_pulseaudio() as sound, Firefox(sound) as page:
        page.open(url)
        page.wait_for("__probe.first !== null", "the game's first frame in firefox")
        start = page.evaluate("performance.now()")
        stop = start + SECONDS * 1000
        next_press = time.monotonic()
        while page.evaluate("performance.now()") < stop:
            page.press_space()
            next_press += KICK_EVERY
            time.sleep(max(0.0, next_press - time.monotonic()))
        return presents_a_second_of_play(
            page.evaluate(f"__probe.presents.filter(t => t >= {start} && t < {stop})"))


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main(zip_path, first_visit_only=False):
    figures = {}
    with tempfile.TemporaryDirectory(prefix="bubbletide-web-bench-") as site:
        with zipfile.ZipFile(zip_path) as archive:
            archive.extractall(site)
            served = [name for name in archive.namelist()
                      if "/" not in name and not name.endswith((".br", ".gz"))]
            contents = [archive.read(name) for name in served]
        with serve(site) as url:
            figures.update(first_visit_figures(url))
        if first_visit_only:
            for name, value in figures.items():
                print(f"{name} {value}")
            return
        figures["download_bytes"] = sum(map(len, contents))
        figures["download_gzip_bytes"] = sum(len(gzip.compress(data, 9)) for data in contents)

        with serve(site) as url, Chromium() as browser:
            page = browser.page()
            page.call("Network.enable")
            page.call("Network.setCacheDisabled", cacheDisabled=True)
            firsts = []
            for _ in range(LOADS):
                page.open(url)
                time.sleep(0.2)
                firsts.append(page.wait_for("__probe.first && __probe.first[0]",
                                            "the first menu frame"))
            figures["first_menu_frame_ms_median"] = statistics.median(firsts)

            time.sleep(1.0)
            figures["menu_cpu_percent"] = cpu_percent(browser, SECONDS)
            page.evaluate("__probe.works = [], __probe.puts = []")
            start = page.evaluate("performance.now()")
            figures["play_cpu_percent"] = cpu_percent(browser, SECONDS, page.press_space)
            figures["play_presents_per_second"] = presents_a_second_of_play(
                page.evaluate(f"__probe.presents.filter(t => t >= {start})"))
            works = page.evaluate("__probe.works")
            figures["play_frame_work_ms_median"] = statistics.median(works)
            figures["play_frame_work_ms_p99"] = percentile(works, 0.99)
            figures["play_frames"] = len(works)
            figures["play_present_ms_median"] = statistics.median(page.evaluate("__probe.puts"))
        with serve(site) as url:
            figures["firefox_play_presents_per_second"] = firefox_presents_a_second(url)
    for name, value in figures.items():
        print(f"{name} {value}")


if __name__ == "__main__":
    main(sys.argv[-1], first_visit_only="--first-visit" in sys.argv[1:-1])
