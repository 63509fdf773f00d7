"""The app's resident memory over a long session of mixed use, read from the outside (run by
bench/long-session): the real app on its own display, driven by real X input as the journeys drive
it, its VmRSS read from /proc every few seconds while a person's round of use repeats until the
session's time is up.

One round: a song tapped, the full player opened and closed, a 5,000-song folder scrolled down to a
depth that changes from round to round and left, a picture opened in the image viewer and closed;
every second round the 720p video is played, paused and left for a song; every third round a song
is imported through the companion.

TARNIK_LONG_SESSION_MINUTES is the session's length (14 by default; fractions allowed for a short
try). TARNIK_LONG_SESSION_WIDTH is the window's width in pixels (402 by default; up to 1280, the
display's width). TARNIK_LONG_SESSION_WRAPPER, when set, is a command line the app is started under (for
example "heaptrack -o /tmp/session"); the memory read is then the app's own, found
among the wrapper's descendants, and at the end the app is killed, so that a heap profiler's
record shows as never freed what the app held then.

Prints `sample SECONDS RSS_KIB` for every reading, `round N SECONDS` as each round ends (and
`round-failed N WHAT` when a step of a round did not see what it waited for: the session goes on
from the browser), then `session-done`."""

import os
import shlex
import shutil
import signal
import subprocess
import threading
import time

from journeylib import Journey, JourneyFailure

minutes = float(os.environ.get("TARNIK_LONG_SESSION_MINUTES", "14"))
wrapper = shlex.split(os.environ.get("TARNIK_LONG_SESSION_WRAPPER", ""))
width = int(os.environ.get("TARNIK_LONG_SESSION_WIDTH", "402"))
# A reading every few seconds: enough for per-minute medians, too few to cost the app anything.
INTERVAL = 3.0


def vm_rss(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def app_pid(root, binary):
    """The pid of the app itself: `root`, or under a wrapper the descendant running `binary`."""
    pending = [root]
    while pending:
        pid = pending.pop()
        try:
            if os.readlink(f"/proc/{pid}/exe") == str(binary):
                return pid
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as children:
                    pending.extend(int(c) for c in children.read().split())
        except OSError:
            continue
    return None


with Journey(timeout=int(minutes * 60) + 600) as j:
    home = j.home
    # Three songs: their rows and the pictures' stay above the mini player in the window's height.
    for i, c in enumerate("ABC"):
        j.make_song(home / f"Song {c}.mp3", seconds=60, frequency=300 + 40 * i, title=f"Song {c}",
                    artist="Mira Vale")
    j.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=60", "-f", "lavfi", "-i",
             "sine=frequency=500:duration=60", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
             "-c:a", "aac", "-shortest", home / "Clip 720.mp4")
    pictures = ["Harbour", "Inlet", "Quay"]
    for n, name in enumerate(pictures):
        j.make_picture(home / f"{name}.jpg", size=(3000 + 200 * n, 2000))
    # One short song with a 500 x 500 cover, copied under 5,000 names: every row has its details
    # and thumbnail to fill in.
    seed = home / "seed"
    seed.mkdir()
    j.make_picture(seed / "cover.jpg", size=(500, 500))
    j.ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-i", seed / "cover.jpg", "-map", "0",
             "-map", "1", "-c:a", "libmp3lame", "-c:v", "copy", "-id3v2_version", "3",
             "-metadata", "artist=Mira Vale", "-metadata", "album=Large", seed / "seed.mp3")
    large = home / "Large"
    large.mkdir()
    for n in range(5000):
        shutil.copyfile(seed / "seed.mp3", large / f"Track {n:04d}.mp3")
    shutil.rmtree(seed)

    j.start_saltrig()
    binary = (j.build / "bin" / "tarnik").resolve()
    if wrapper:
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   DISPLAY=j._display)
        j._tarnik = j._spawn("tarnik", [*wrapper, str(binary)], env=env)
        j.wait_for(j._tarnik_window, 120, "Tarnik's window in the accessibility tree")
    else:
        j.start_tarnik()
    pid = j.wait_for(lambda: app_pid(j._tarnik.pid, binary), 20, "the app's process")
    started = time.monotonic()
    stop = threading.Event()

    def sample():
        while not stop.is_set():
            try:
                print(f"sample {time.monotonic() - started:.1f} {vm_rss(pid)}", flush=True)
            except OSError:
                return
            stop.wait(INTERVAL)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()

    def window():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                               text=True, env=dict(os.environ, DISPLAY=j._display))
        return [int(w) for w in found.stdout.split()]

    def focus_window():
        j._xdotool("windowfocus", "--sync", j.wait_for(window, 10, "the app's window")[-1])

    j.focus_window = focus_window
    # Tall enough that the home folder's rows and the browser's header all show at once.
    j._xdotool("windowsize", "--sync", j.wait_for(window, 20, "the app's window")[-1], width, 1000)
    j.click(j.find("Files", role="page tab"))

    def play(name):
        j.click(j.find(name, role="list item"))
        j.wait_for(lambda: j.mpris("Metadata").get("xesam:title") == name
                   and j.mpris("PlaybackStatus") == "Playing", 40, f"{name} to play")

    def full_player_open():
        close = j.find_all("Close", role="push button")
        return close and 0 <= j.extents(close[0])[1] < 100

    def full_player():
        art = j.find("Artwork", role="filler")
        x, y, w, h = j.extents(art)
        j.settled(art)
        j.click((x + w + 120, y + h // 2))
        j.wait_for(full_player_open, 10, "the full player to open")
        time.sleep(1)
        j.click(j.find("Close", role="push button"))
        j.wait_for(lambda: j.find_all("Home", role="page tab") and not full_player_open(), 10,
                   "the full player to close")

    def video():
        play("Clip 720")
        time.sleep(2)
        j.click(j.find("Pause", role="push button"))
        j.wait_for(lambda: j.mpris("PlaybackStatus") == "Paused", 10, "the video to pause")
        time.sleep(1)
        play("Song A")

    def scroll_large_folder(depth):
        j.click(j.find("Large", role="list item"))
        j.find("Track 0000", role="list item")
        j.focus_window()
        for _ in range(25):
            j.key("Page_Down")
            time.sleep(0.15)
        # End goes to the last row loaded so far, which loads the next page of names (a hundred):
        # each round goes down to another depth, as a person looks for one song or another.
        for _ in range(depth):
            j.key("End")
            time.sleep(0.4)
        j.find(match=lambda n: n.name.startswith("Track ") and n.name >= f"Track {depth * 50:04d}",
               timeout=20)
        # Then back up through the rows above it screen by screen, each one filling in as it shows.
        for _ in range(40):
            j.key("Page_Up")
            time.sleep(0.25)
        time.sleep(1)
        j.key("alt+Left")
        j.find("Song A", role="list item")

    def image_viewer(name):
        cell = j.find(match=lambda n: n.name.startswith(name) and n.getRoleName() == "list item")
        j.click(cell)
        j.find("Picture")
        time.sleep(1)
        j.click(j.find("Close", role="push button"))
        j.wait_for(lambda: not j.find_all("Close", role="push button"), 10, "the image viewer to close")

    def import_song(name):
        row = j.find(name, role="list item")
        more = j.find_all("More", role="push button", within=row) or j.find_all("More", role="push button")
        j.click(more[0])
        j.click(j.find("Import to Music", role="push button"))
        j.click(j.find("Import", role="push button"))
        j.gone("Import", role="push button", timeout=60)

    def back_to_browser():
        """After a step that failed: Escape out of whatever is open and go back to the home folder."""
        for _ in range(3):
            j.focus_window()
            j.key("Escape")
            time.sleep(0.5)
        if j.find_all("Close", role="push button"):
            j.click(j.find_all("Close", role="push button")[0])
        j.click(j.find("Files", role="page tab"))
        if not j.find_all("Song A", role="list item"):
            j.key("alt+Left")
        j.find("Song A", role="list item", timeout=20)

    steps = 0
    rnd = 0
    while time.monotonic() - started < minutes * 60:
        rnd += 1
        try:
            play(f"Song {'ABC'[rnd % 3]}")
            full_player()
            scroll_large_folder(3 + (rnd * 17) % 48)
            image_viewer(pictures[rnd % len(pictures)])
            if rnd % 2 == 0:
                video()
            if rnd % 3 == 0:
                import_song(f"Song {'ABC'[(rnd // 3) % 3]}")
        except JourneyFailure as failure:
            # The journey's own time limit and a termination end the session too.
            if not j.tarnik_running() or str(failure).startswith(("the journey took", "the journey was")):
                raise
            print(f"round-failed {rnd} {failure}", flush=True)
            j.screenshot(j.output / f"round-{rnd}.png")
            back_to_browser()
        print(f"round {rnd} {time.monotonic() - started:.1f}", flush=True)
    stop.set()
    sampler.join()
    if wrapper:
        # Killed rather than quit, so that what the wrapper records as never freed is what the app
        # held at the session's end, not what a quit leaves; then the wrapper writes its record.
        os.kill(pid, signal.SIGKILL)
        j._tarnik.wait(600)
    print("session-done", flush=True)
