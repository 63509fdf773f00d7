"""One first play after launch, timed from the outside (run by bench/first-play): the app starts
on a folder of songs, the Files tab and the folder are opened as a person would, and one tap on a
song's row is timed to MPRIS saying Playing and to the first sound on the null sink; meanwhile the
window's answers are timed (each question the loop asks it, over MPRIS or the accessibility bus,
waits for the GUI thread), and the longest wait in the 2 s after the tap is kept. Then the CPU time
the app spends while the song plays on for 10 s is taken. Prints one line:
`first-play TAP_TO_PLAYING_MS TAP_TO_SOUND_MS PLAYING_CPU_PERCENT LONGEST_ANSWER_MS` (the app's
user and system time over those 10 s, as a percentage of one CPU).

TARNIK_FIRST_PLAY_WAIT, when set, is how many seconds the row stays on screen before the tap
(0 by default: the tap comes as soon as the row settles). TARNIK_FIRST_PLAY_KIND picks the song:
"mp3" (default: a 30 s MP3) or "long-aac" (a two-hour ADTS AAC, whose length the app counts)."""

import os
import subprocess
import sys
import time

from journeylib import Journey

wait = float(os.environ.get("TARNIK_FIRST_PLAY_WAIT", "0"))
kind = os.environ.get("TARNIK_FIRST_PLAY_KIND", "mp3")


def make_long_aac(path, hours=2):
    """A minute of ADTS AAC repeated: ADTS frames stand alone, so the copies are one long stream."""
    path.parent.mkdir(parents=True, exist_ok=True)
    minute = path.with_suffix(".minute.aac")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=60:sample_rate=44100", "-c:a", "aac", "-b:a", "128k", str(minute)],
                   check=True)
    data = minute.read_bytes()
    minute.unlink()
    with open(path, "wb") as out:
        for _ in range(hours * 60):
            out.write(data)


with Journey() as j:
    if kind == "long-aac":
        make_long_aac(j.home / "Music" / "Long Night.aac")
        name = "Long Night.aac"
    else:
        j.make_song(j.home / "Music" / "Northern Road.mp3", seconds=30, title="Northern Road", artist="Mira Vale")
        name = "Northern Road"
    j.start_tarnik()
    j.click(j.find("Files", role="page tab"))
    j.click(j.find("Music"))
    # A song without tags is named by its file (with or without its extension).
    row = j.find(match=lambda node: node.name in (name, name.rsplit(".", 1)[0]))
    x, y = j.settled(row)
    time.sleep(wait)
    j.move((x, y))
    recorder = j.start_recording(rate=22050)
    time.sleep(0.3)  # the monitor stream runs before the tap
    j._xdotool("mousedown", 1, "sleep", 0.05, "mouseup", 1)
    tapped = time.monotonic()
    at_tap = recorder.peek().seconds

    playing = None
    sound = None
    longest = 0.0
    deadline = tapped + 15

    def answered(question):
        """Asks the window, keeping how long the answer took while within 2 s of the tap."""
        global longest
        asked = time.monotonic()
        try:
            return question()
        finally:
            if asked - tapped < 2:
                longest = max(longest, time.monotonic() - asked)

    while time.monotonic() < deadline and (playing is None or sound is None or time.monotonic() - tapped < 2):
        try:
            answered(lambda: j.extents(row))
        except Exception:  # noqa: BLE001 - a row redrawn while it was read
            pass
        if playing is None:
            try:
                if answered(lambda: j.mpris("PlaybackStatus")) == "Playing":
                    playing = time.monotonic() - tapped
            except Exception:  # noqa: BLE001 - the name comes with the player
                pass
        if sound is None:
            recording = recorder.peek()
            onset = recording.onset(level=0.02, step=0.01)
            if onset is not None and onset >= at_tap:
                sound = onset - at_tap
            elif onset is not None and onset < at_tap:
                sound = 0.0
        time.sleep(0.005)
    recorder.stop()
    if playing is None or sound is None:
        print("first-play: no playing or no sound within 15 s", file=sys.stderr)
        sys.exit(1)

    def cpu_seconds():
        fields = open(f"/proc/{j._tarnik.pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    time.sleep(1)  # past the start
    cpu_before, wall_before = cpu_seconds(), time.monotonic()
    time.sleep(10)
    cpu = (cpu_seconds() - cpu_before) / (time.monotonic() - wall_before) * 100
    j.check(j.mpris("PlaybackStatus") == "Playing", "the song stopped playing while its CPU time was taken")
    print(f"first-play {playing * 1000:.0f} {sound * 1000:.0f} {cpu:.1f} {longest * 1000:.0f}")
