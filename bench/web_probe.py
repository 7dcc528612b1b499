"""The web release in Debian's headless chromium, measured from outside the game: the download
(raw, and as a server sends it compressed with gzip -9), the time from navigation to the first
menu frame on 127.0.0.1 (median of five loads, the browser's cache off), each frame's own work
in the page (the time it runs between the frame clock's sleeps, over 10 s of play with SPACE
every 0.6 s), the present's share of it (the canvas's putImageData calls of each present) and
the presents a second and the processor time of all the browser's processes over 10 s of menu
and 10 s of play, as a share of one core (schedstat in /proc); then the presents a second over
10 s of play in Firefox ESR (tests/release/engines.py). Prints one "name value" line per figure.

    /usr/bin/python3 bench/web_probe.py dist/bubbletide-web.zip
"""

import gzip
import os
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


def main(zip_path):
    figures = {}
    with tempfile.TemporaryDirectory(prefix="bubbletide-web-bench-") as site:
        with zipfile.ZipFile(zip_path) as archive:
            archive.extractall(site)
            served = [name for name in archive.namelist() if "/" not in name]
            contents = [archive.read(name) for name in served]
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
    main(sys.argv[1])
