"""One first play after launch, timed from the outside (run by bench/first-play): the app starts
on a folder of songs, the Files tab and the folder are opened as a person would, and one tap on a
song's row is timed to MPRIS saying Playing and to the first sound on the null sink; then the CPU
time the app spends while the song plays on for 10 s is taken. Prints one line:
`first-play TAP_TO_PLAYING_MS TAP_TO_SOUND_MS PLAYING_CPU_PERCENT` (the app's user and system time
over those 10 s, as a percentage of one CPU).

TARNIK_FIRST_PLAY_WAIT, when set, is how many seconds the row stays on screen before the tap
(0 by default: the tap comes as soon as the row settles)."""

import os
import sys
import time

from journeylib import Journey

wait = float(os.environ.get("TARNIK_FIRST_PLAY_WAIT", "0"))

with Journey() as j:
    j.make_song(j.home / "Music" / "Northern Road.mp3", seconds=30, title="Northern Road", artist="Mira Vale")
    j.start_tarnik()
    j.click(j.find("Files", role="page tab"))
    j.click(j.find("Music"))
    row = j.find("Northern Road")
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
    deadline = tapped + 15
    while time.monotonic() < deadline and (playing is None or sound is None):
        if playing is None:
            try:
                if j.mpris("PlaybackStatus") == "Playing":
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
    print(f"first-play {playing * 1000:.0f} {sound * 1000:.0f} {cpu:.1f}")
