"""The app's resident memory over cycles of ordinary use, read from the outside (run by bench/memory):
the real app on its own display, driven by real X input as the journeys drive it, its VmRSS read from
/proc after each cycle once the cycle's work has settled.

TARNIK_MEMORY_MODE chooses the cycle:
- "video" (default): tap a 720p video's row, let it play, then tap a song's row and let that play.
- "mixed": a song, the full player opened and closed, the browser switched between list and grid,
  a 5,000-song folder paged through and left, a picture opened in the image viewer and closed, and
  every third cycle the 720p video.
TARNIK_MEMORY_CYCLES is how many cycles (12 by default).

Prints one line per cycle, `memory CYCLE RSS_KIB HEAP_KIB ANON_KIB` (the whole resident set, the
main heap's part and the other anonymous mappings' part), then `memory-done`."""

import os
import shutil
import sys
import time

from journeylib import Journey

mode = os.environ.get("TARNIK_MEMORY_MODE", "video")
cycles = int(os.environ.get("TARNIK_MEMORY_CYCLES", "12"))
# The memory is read once the app has stood idle this long after a cycle, as between a person's
# taps: long enough for the cycle's releases (the player's last pipeline, its decoders, the rows'
# readers) to have happened and for the app to have handed back what it gives back when idle.
SETTLE = 4.0


def resident(pid):
    """(VmRSS, the main heap's resident part, other anonymous mappings' resident part) in KiB."""
    rss = 0
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    heap = anon = 0
    kind = None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                name = fields[5] if len(fields) > 5 else ""
                kind = "heap" if name == "[heap]" else "anon" if name == "" else None
            elif fields[0] == "Rss:" and kind is not None:
                if kind == "heap":
                    heap += int(fields[1])
                else:
                    anon += int(fields[1])
    return rss, heap, anon


with Journey(timeout=60 + cycles * 90) as j:
    home = j.home
    songs = [j.make_song(home / f"Song {c}.mp3", seconds=60, frequency=300 + 40 * i, title=f"Song {c}",
                         artist="Mira Vale") for i, c in enumerate("ABCD")]
    j.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=60", "-f", "lavfi", "-i",
             "sine=frequency=500:duration=60", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
             "-c:a", "aac", "-shortest", home / "Clip 720.mp4")
    if mode == "mixed":
        j.make_picture(home / "Harbour.jpg", size=(3000, 2000))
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

    j.start_tarnik()
    pid = j._tarnik.pid
    # Tall enough that the home folder's rows and the browser's header all show at once.
    window = j.tarnik_windows()[-1]
    j._xdotool("windowsize", "--sync", window, 402, 1000)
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

    def toggle_layout():
        def layout_button():
            found = j.find_all(match=lambda n: n.name in ("Grid", "List") and n.getRoleName() == "push button")
            return found and j.extents(found[0])[1] >= 30 and found[0]

        # The band with the button slides in on a pull down past the top.
        row = j.centre(j.find("Song B", role="list item"))
        j.drag(row, (row[0], row[1] + 200), 0.6)
        button = j.wait_for(layout_button, 10, "the list/grid button to slide in")
        other = "List" if button.name == "Grid" else "Grid"
        j.click(button)
        j.wait_for(lambda: j.find_all(other, role="push button", showing=False), 10, f"the {other} button")
        j.find("Song A", role="list item")

    def page_large_folder():
        j.click(j.find("Large", role="list item"))
        first = j.find("Track 0000", role="list item")
        j.focus_window()
        for _ in range(25):
            j.key("Page_Down")
            time.sleep(0.15)
        # End goes to the last row loaded so far, which loads the next page of names.
        for _ in range(4):
            j.key("End")
            time.sleep(0.5)
        j.find(match=lambda n: n.name.startswith("Track ") and n.name >= "Track 0300", timeout=20)
        time.sleep(1)
        j.key("alt+Left")
        j.find("Song A", role="list item")
        del first

    def image_viewer():
        cell = j.find(match=lambda n: n.name.startswith("Harbour") and n.getRoleName() == "list item")
        j.click(cell)
        j.find("Picture")
        time.sleep(1)
        j.click(j.find("Close", role="push button"))
        j.wait_for(lambda: not j.find_all("Close", role="push button"), 10, "the image viewer to close")

    for cycle in range(1, cycles + 1):
        if mode == "video":
            play("Clip 720")
            time.sleep(2)
            play("Song A")
        else:
            play(f"Song {'ABCD'[cycle % 4]}")
            full_player()
            toggle_layout()
            page_large_folder()
            image_viewer()
            if cycle % 3 == 0:
                play("Clip 720")
                time.sleep(2)
                play("Song A")
        time.sleep(SETTLE)
        rss, heap, anon = resident(pid)
        print(f"memory {cycle} {rss} {heap} {anon}", flush=True)
    print("memory-done", flush=True)
