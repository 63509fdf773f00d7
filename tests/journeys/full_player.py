"""The mini player dragged up at a slow, a medium and a fast speed opens the full player, and a
downward drag (one of them over the artwork) closes it again. After each drag the screen is settled
either way, and the tabs, the browser's rows and the player's buttons answer; while the player is open
the rows under it are not among what a screen reader finds. Its Position slider, reached with Tab,
moves the song by the same step with Right and Left, and a held Right moves the thumb while it is
held and seeks once, after it is let go (MPRIS's Seeked). Then, with a video in
the full player, Escape closes what is on top, one screen at a time: the share sheet, a notice,
the video screen (whose play button, reached with Tab, shows its focus as a ring; in full screen
Escape only leaves full screen), the full player."""

import time

from journeylib import Journey

DISTANCE = 400

with Journey() as j:
    j.make_song(j.home / "Northern Road.mp3", seconds=240, title="Northern Road", artist="Mira Vale")
    j.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=120", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", j.home / "Clip.mp4")
    j.start_tarnik()
    import pyatspi  # after the journey has put the accessibility bus up

    j.play_from_files("Northern Road")

    def mini_player():
        """The mini player's bar: the frame around its Artwork, Title and buttons."""
        art = j.find("Artwork", role="filler")
        x, y, w, h = j.extents(art)
        return x, y, w, h

    def full_player_open():
        close = j.find_all("Close", role="push button")
        return close and j.extents(close[0])[1] >= 0 and j.extents(close[0])[1] < 100

    def tabs_answer(where):
        """Home shows the guide, Files brings the browser back: the tabs are not blocked."""
        j.click(j.find("Home", role="page tab"))
        j.wait_for(lambda: not j.find_all("Northern Road", role="list item"), 10,
                   f"the Home tab to replace the browser ({where})")
        j.click(j.find("Files", role="page tab"))
        j.find("Northern Road", role="list item")

    for label, duration in (("slow", 1.6), ("medium", 0.5), ("fast", 0.12)):
        x, y, w, h = mini_player()
        # From the middle of the bar, beside the artwork, straight up.
        start = (x + w + 120, y + h // 2)
        j.drag(start, (start[0], start[1] - DISTANCE), duration)
        j.wait_for(full_player_open, 10, f"the full player to open after a {label} drag up")
        j.wait_for(lambda: not j.find_all("Home", role="page tab"), 5,
                   f"the tab bar to hide behind the full player ({label})")
        # The rows it covers are still drawn under its backdrop, but not on screen to a reader.
        j.wait_for(lambda: not j.find_all("Northern Road", role="list item", showing=False), 5,
                   f"the rows behind the full player to leave what a screen reader finds ({label})")
        # The player's own buttons work: pause and play again.
        j.click(j.find("Pause", role="push button"))
        j.wait_for(lambda: j.mpris("PlaybackStatus") == "Paused", 10, f"Pause in the full player ({label})")
        j.click(j.find("Play", role="push button"))
        j.wait_for(lambda: j.mpris("PlaybackStatus") == "Playing", 10, f"Play in the full player ({label})")

        # Down again, over the artwork the first time, over the bare screen below the chevron after.
        ax, ay, aw, ah = j.extents(j.find("Artwork", role="filler"))
        top = (ax + aw // 2, ay + ah // 3) if label == "slow" else (ax + aw // 2, ay - 20)
        j.drag(top, (top[0], top[1] + DISTANCE), duration)
        j.wait_for(lambda: j.find_all("Home", role="page tab") and not j.find_all("Close", role="push button"),
                   10, f"the full player to close after a {label} drag down")
        tabs_answer(label)

    # A drag up that turns back before it is released leaves the mini player where it was.
    x, y, w, h = mini_player()
    start = (x + w + 120, y + h // 2)
    j.drag(start, (start[0], start[1] - 150), 0.6, release=False)
    j.drag((start[0], start[1] - 150), start, 0.6, press=False)
    j.wait_for(lambda: j.find_all("Home", role="page tab") and not j.find_all("Close", role="push button"),
               10, "the mini player to stay after a drag turned back")
    tabs_answer("turned back")
    j.check(j.mpris("PlaybackStatus") == "Playing", "the song stopped playing")

    # The position slider, reached with Tab. One Right and one Left move the song by one step
    # each, the same both ways, from where it is when the key goes down, not from where the thumb
    # last showed it (it moves once a second: the keys are pressed late in a second of the song).
    # A held Right moves the thumb while it is held and seeks once, after the key is let go,
    # though the X server repeats it as releases and presses.
    from gi.repository import Gio, GLib

    seeks = []
    # Kept: the bus connection closes, and the subscription with it, when nothing holds it.
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.signal_subscribe(
        None, "org.mpris.MediaPlayer2.Player", "Seeked", "/org/mpris/MediaPlayer2", None, Gio.DBusSignalFlags.NONE,
        lambda *signal: seeks.append((time.monotonic(), signal[5].unpack()[0] / 1e6)))

    def heard_seeks():
        while GLib.MainContext.default().iteration(False):
            pass
        return seeks

    x, y, w, h = mini_player()
    j.click((x + w + 120, y + h // 2))
    j.wait_for(full_player_open, 10, "the full player to open from a tap on the mini player")
    j.focus_window()
    position = j.find("Position", role="slider")
    for _ in range(12):
        if position.getState().contains(pyatspi.STATE_FOCUSED):
            break
        j.key("Tab")
    j.wait_for(lambda: position.getState().contains(pyatspi.STATE_FOCUSED), 5, "Tab to reach the Position slider")

    def late_in_a_second():
        at = j.mpris("Position") / 1e6
        return at if 0.6 < at % 1 < 0.85 else None

    def sought_by(heard, timeout, what):
        """Waits for a seek after the first `heard`, listening closely: when it is heard counts."""
        deadline = time.monotonic() + timeout
        while len(heard_seeks()) <= heard:
            j.check(time.monotonic() < deadline and j.tarnik_running(), f"waited {timeout} s for {what}")
            time.sleep(0.005)

    def step(key):
        """Presses `key` once, late in a second of the song; how far the seek moved the song from
        where it would have been had it played on."""
        heard = len(heard_seeks())
        before = j.wait_for(late_in_a_second, 5, "the song to reach the late part of a second")
        read = time.monotonic()
        j.key(key)
        sought_by(heard, 5, f"{key} on the Position slider to seek")
        j.check(len(heard_seeks()) == heard + 1, f"one {key} press sought {len(seeks) - heard} times")
        at, target = seeks[-1]
        return target - (before + (at - read))

    right = step("Right")
    left = step("Left")
    j.log(f"one Right moved the song {right:+.2f} s, one Left {left:+.2f} s")
    j.check(right > 1 and left < -1 and abs(right + left) < 0.2,
            f"one Right moved the song {right:+.2f} s, one Left {left:+.2f} s")

    heard = len(heard_seeks())
    start = float(position.queryValue().currentValue)
    j._xdotool("keydown", "Right")
    held = time.monotonic()
    moved_while_held = start
    while time.monotonic() - held < 2:
        heard_seeks()
        moved_while_held = max(moved_while_held, float(position.queryValue().currentValue))
        time.sleep(0.05)
    during = len(heard_seeks()) - heard
    j._xdotool("keyup", "Right")
    released = time.monotonic()
    j.check(during == 0, f"holding Right sought {during} times before it was let go")
    j.check(moved_while_held > start, "the thumb stood still while Right was held")
    j.wait_for(lambda: len(heard_seeks()) > heard, 5, "the held Right to seek once it was let go")
    # A second seek would follow at once.
    time.sleep(1)
    after = [at - released for at, _ in heard_seeks()[heard:]]
    j.log(f"a held Right moved the thumb from {start:.0f} to {moved_while_held:.0f}; "
          f"it sought {after} s after the release")
    j.check(len(after) == 1 and after[0] > 0, f"letting go of a held Right sought at {after} s after the release")
    j.key("Escape")
    j.wait_for(lambda: j.find_all("Home", role="page tab") and not j.find_all("Close", role="push button"),
               10, "Escape to close the full player")

    # A video in the full player; Escape closes the screen on top each time.
    j.click(j.find("Clip", role="list item"))
    j.wait_for(lambda: j.mpris("Metadata").get("xesam:title") == "Clip", 15, "MPRIS to name the video")
    x, y, w, h = mini_player()
    start = (x + w + 120, y + h // 2)
    j.drag(start, (start[0], start[1] - DISTANCE), 0.5)
    j.wait_for(full_player_open, 10, "the full player to open with the video")
    j.focus_window()
    # Share opens the share sheet, Escape closes it; its Open In... finds no application here and
    # says so in a notice, which Escape answers.
    j.click(j.find("Share", role="push button"))
    j.find("Import to Music", role="push button")
    j.key("Escape")
    j.gone("Import to Music", role="push button")
    j.check(full_player_open(), "Escape on the share sheet closed the full player too")
    j.click(j.find("Share", role="push button"))
    j.click(j.find("Open In...", role="push button"))
    j.find("OK", role="push button")
    j.key("Escape")
    j.gone("OK", role="push button")
    j.check(full_player_open(), "Escape on the notice closed the full player too")
    j.click(j.find("Video"))
    full_screen = j.find("Full screen", role="push button")

    # The video screen's play button, reached with Tab, shows its focus as a ring around its
    # symbol, not as a light square over it.
    bar = j.settled(full_screen)[1]  # once the screen has slid up

    def video_button():
        return next((b for b in j.find_all(role="push button", match=lambda n: n.name in ("Pause", "Play"))
                     if abs(j.centre(b)[1] - bar) < 10), None)

    button = j.wait_for(video_button, 5, "the video screen's play button")
    for _ in range(10):
        if button.getState().contains(pyatspi.STATE_FOCUSED):
            break
        j.key("Tab")
    j.wait_for(lambda: button.getState().contains(pyatspi.STATE_FOCUSED), 5, "Tab to reach the video's play button")
    j.move((5, 5))  # the pointer away, so only the focus shows
    bx, by, bw, bh = j.extents(button)
    frame = j.frame()
    light = sum(1 for px in range(bx, bx + bw) for py in range(by, by + bh) if min(frame.pixel(px, py)) > 200)
    j.check(light < 0.5 * bw * bh,
            f"the focused play button is drawn as a light square ({light} of {bw * bh} pixels light)")
    # In full screen, Escape only leaves full screen: the video screen stays.
    j.click(j.find("Full screen", role="push button"))
    j.find("Exit full screen", role="push button")
    j.key("Escape")
    j.find("Full screen", role="push button")
    # A closing screen would be gone by now.
    time.sleep(1)
    j.check(j.find_all("Full screen", role="push button"), "Escape in full screen closed the video screen")
    j.check(not j.find_all("Exit full screen", role="push button"), "Escape left the window in full screen")
    j.key("Escape")
    j.gone("Full screen", role="push button")
    j.wait_for(full_player_open, 5, "the full player to stay after Escape closed the video screen")
    j.key("Escape")
    j.wait_for(lambda: j.find_all("Home", role="page tab") and not j.find_all("Close", role="push button"),
               10, "Escape to close the full player")
    tabs_answer("Escape")
