"""Seeks with the full player's position slider, as a person drags its thumb: backwards, forwards
and into the last second, with the songs of a folder playing one after the other. After each one
the sound goes on (or the song ends and the next one sounds), MPRIS's position follows the
app's, and the full player's time reads MPRIS's position as soon as the seek lands or the next song
shows. The full player's top strip, where the mini player's buttons were, takes no clicks. After
the window changes size under the full player, the browser's edit toolbar is above the tab bar."""

import random
import subprocess
import time

from journeylib import Journey

SONGS = [("Amber Field", 330), ("Birch Lane", 440), ("Cedar Hill", 550), ("Dune Road", 660),
         ("Elm Court", 770), ("Fern Gate", 880), ("Grey Moor", 990)]
LENGTH = 8

with Journey(timeout=280) as j:
    for title, frequency in SONGS:
        j.make_song(j.home / f"{title}.mp3", seconds=LENGTH, frequency=frequency, title=title)
    j.start_tarnik()
    j.play_from_files("Amber Field")

    # Where the mini player's buttons are, then the full player.
    art = j.find("Artwork", role="filler")
    ax, ay, aw, ah = j.extents(art)
    mini_buttons = [j.centre(b) for b in j.find_all(role="push button", match=lambda n: n.name in
                                                     ("Play", "Pause", "Next", "Previous"))
                    if ay - 10 <= j.centre(b)[1] <= ay + ah + 10]
    j.check(mini_buttons, "the mini player shows no buttons")
    j.click((ax + aw + 120, ay + ah // 2))
    close = j.find("Close", role="push button")
    j.settled(close)

    def title():
        return j.mpris("Metadata").get("xesam:title")

    # The strip at the top of the full player: where the mini player's buttons were is empty.
    wx, wy = j.extents(j._tarnik_window())[:2]
    before = (title(), j.mpris("PlaybackStatus"))
    for x, y in mini_buttons:
        j.click((x, wy + (y - ay)))
    time.sleep(1.0)
    j.check((title(), j.mpris("PlaybackStatus")) == before,
            f"a click on the full player's empty top strip changed {before} to {(title(), j.mpris('PlaybackStatus'))}")

    slider = j.find("Position", role="slider")

    def fraction():
        v = slider.queryValue()
        return (v.currentValue - v.minimumValue) / (v.maximumValue - v.minimumValue)

    def thumb():
        sx, sy, sw, sh = j.extents(slider)
        return sx + 9 + round(fraction() * (sw - 18)), sy + sh // 2

    def at(seconds):
        sx, sy, sw, sh = j.extents(slider)
        return sx + 9 + round(seconds / LENGTH * (sw - 18)), sy + sh // 2

    def follows(what):
        """MPRIS's position is within half a second of the app's slider, read as the slider moves."""
        value = fraction()
        j.wait_for(lambda: fraction() != value, 5, f"the slider to move ({what})")
        app = fraction() * LENGTH
        bus = j.mpris("Position") / 1e6
        j.check(abs(app - bus) < 0.5, f"MPRIS says {bus:.2f} s where the app says {app:.2f} s ({what})")

    def shown_time():
        """The seconds the full player's elapsed-time label reads (its name is the time it shows)."""
        labels = j.find_all(role="label", match=lambda n: n.description == "Elapsed time" and ":" in n.name)
        label = max(labels, key=lambda n: j.extents(n)[1])  # the full player's, below the mini's place
        minutes, seconds = label.name.split(":")
        return int(minutes) * 60 + int(seconds)

    def time_agrees(what):
        """The label reads MPRIS's position (whole seconds, give or take 0.3 s) at once or within
        0.6 s, well before the next whole second of the song: MPRIS's own report of a seek can
        trail the sound by a few tenths."""
        deadline = time.monotonic() + 0.6
        while True:
            bus = j.mpris("Position") / 1e6
            shown = shown_time()
            if shown - 0.3 <= bus < shown + 1.3:
                return
            if time.monotonic() > deadline:
                j.check(False, f"the full player's time reads {shown} s where MPRIS says {bus:.2f} s ({what})")
                return

    random.seed(43)
    for n in range(6):
        song = title()
        j.wait_for(lambda: fraction() * LENGTH > 2.5, 15, f"{song} to play on ({n})")
        x, y = thumb()
        if n % 3 == 2:
            target = LENGTH - random.uniform(0.2, 0.9)  # into the last second
        elif n % 3 == 1:
            target = fraction() * LENGTH + random.uniform(1.0, 2.0)
        else:
            target = max(0.2, fraction() * LENGTH - random.uniform(1.5, 2.5))
        j.drag((x, y), at(target), 0.4)
        what = f"seek {n} of {song} to {target:.1f} s"
        # Once MPRIS has the seek (or the song it ended into), the label reads the same.
        j.wait_for(lambda: title() != song or abs(j.mpris("Position") / 1e6 - target) < 0.6, 5,
                   f"MPRIS to report the {what}")
        if title() == song:
            time_agrees(what)
        if target < LENGTH - 1.5:
            follows(what)
            j.wait_for(lambda: j.record(0.4).rms() > 0.02, 5, f"sound after the {what}")
        # The song ends and the next one starts, with its sound (named by its title, or its file's name).
        names = [name for name, _ in SONGS]
        j.wait_for(lambda: title() != song and title() in names, LENGTH + 10, f"the song after {song} to start ({what})")
        time_agrees(f"{title()} after the {what}")
        index = names.index(title())
        expected = SONGS[index][1]
        j.wait_for(lambda: abs(j.record(0.5).frequency() - expected) < 40, 8,
                   f"{title()}'s tone on the sink after the {what}")
        follows(f"{title()} after the {what}")

    # The window changes size under the full player; closed, the browser's edit toolbar shows
    # above the tab bar.
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(j._tarnik.pid)], check=True,
                           capture_output=True, text=True).stdout.split()
    j._xdotool("windowsize", found[-1], 520, 700)
    j.wait_for(lambda: j.extents(j._tarnik_window())[2] == 520, 10, "the window to take its new size")
    j.click(j.find("Close", role="push button"))
    j.wait_for(lambda: j.find_all("Home", role="page tab"), 10, "the full player to close")
    j.click(j.find("Edit", role="push button"))
    importer = j.find("Import", role="push button")
    bar_top = min(j.extents(t)[1] for t in j.find_all(role="page tab"))
    j.settled(importer)
    ix, iy, iw, ih = j.extents(importer)
    j.check(iy + ih <= bar_top, f"Import (y {iy}..{iy + ih}) lies behind the tab bar (from y {bar_top})")
