"""A blind person moves the app's sliders from the keyboard with Orca, the screen reader, running,
and hears each value as what it means; nothing is read as a bare step count. In the full player,
the Position slider says nothing while the song plays on and nobody touches it; Right and Left are
read as "m:ss of m:ss" and move the song by the same step both ways; the Volume slider reads as a
percent. The video screen's position slider is a Tab stop, read and moved the same way. In the
trimmer (from the import editor of a song handed over), the start and end handles are Tab stops
that the arrows move by a second and Page Up by ten; each move is read as a time, and a handle
moved by keys lets Done hand the range back, as a drag does. A video's picture in the full player
is a Tab stop whose Space opens the video screen, named by the video as it opens; the image viewer
and the document preview are named by their file as they open, and the preview's Position reads,
keeps quiet and moves by keys as the player's does. The trimmer is named as it opens, its Start and
End fields are Tab stops, and while its preview plays a range collapsed by a handle is read and Orca
is never flooded; the volume editor's dials are sliders read in percent and turned by keys, its
fields are named by what they set, and a level typed there is read out. Space on Play or Pause
(the full player, the video screen, the preview, the trimmer) is heard as the button's new name."""

import re
import time

from journeylib import Journey

BARE_NUMBER = r"^\d+(\.\d+)?$"

with Journey(timeout=280) as j:
    tune = j.make_song(j.home / "Tune.mp3", seconds=20, title="Tune")
    j.make_song(j.home / "Northern Road.mp3", seconds=240, title="Northern Road", artist="Mira Vale")
    j.make_picture(j.home / "Harbour.png")
    j.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=120", "-f", "lavfi", "-i",
             "sine=frequency=330:duration=120", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
             "-shortest", j.home / "Clip.mp4")
    j.start_tarnik()
    import pyatspi  # after the journey has put the accessibility bus up
    from gi.repository import Gio, GLib

    orca = j.start_orca()
    j.focus_window()

    def focused():
        """The control the keyboard stands on, as `role 'name'`, or None."""
        node = j.focused()
        return f"{node.getRoleName()} {node.name!r}" if node else None

    def tab_to(what, limit=25):
        """Presses Tab until the keyboard stands on `what`; returns the position in what Orca
        said from just before the last Tab."""
        walked = []
        mark = orca.mark()
        for _ in range(limit):
            if focused() == what:
                return mark
            mark = orca.mark()
            j.key("Tab")
            j.wait_for(lambda: focused() is not None, 5, "a focused control after Tab")
            walked.append(focused())
        j.check(focused() == what, f"Tab never reached {what} (walked {walked})")
        return mark

    def back_tab_to(what, limit=12):
        """As tab_to, with Shift+Tab."""
        walked = []
        mark = orca.mark()
        for _ in range(limit):
            if focused() == what:
                return mark
            mark = orca.mark()
            before = focused()
            j.key("shift+Tab")
            j.wait_for(lambda: focused() not in (None, before), 5, "Shift+Tab to move the focus")
            walked.append(focused())
        j.check(focused() == what, f"Shift+Tab never reached {what} (walked {walked})")
        return mark

    def walk_to(row):
        for _ in range(12):
            if focused() == f"list item {row!r}":
                return
            j.key("Down")
            j.wait_for(lambda: focused() is not None, 5, "Down to move the highlight")
        j.check(focused() == f"list item {row!r}", f"Down never reached the row {row!r}")

    def press(key, pattern, what):
        """Presses `key` and waits for Orca to say an utterance matching `pattern`, which it returns;
        no bare number is said meanwhile."""
        mark = orca.mark()
        j.key(key)
        said = orca.wait_said(pattern, since=mark)
        orca.check_not_said(BARE_NUMBER, since=mark)
        j.log(f"{what}: Orca said {said!r}")
        return said

    # ----- the full player -----
    j.play_from_files("Northern Road")
    art = j.find("Artwork", role="filler")
    x, y, w, h = j.extents(art)
    j.click((x + w + 120, y + h // 2))
    j.wait_for(lambda: j.find_all("Close", role="push button"), 10, "the full player to open")
    j.focus_window()
    mark = tab_to("slider 'Position'")
    orca.wait_said(r"Position slider \d:\d\d of 4:00", since=mark)
    # At rest, while the song plays on, the focused slider says nothing.
    rest = orca.quiet(10)
    j.check(not rest, f"Orca spoke while the song played and nobody touched the slider: {rest!r}")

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

    def clock(text):
        m = re.match(r"^(\d+):(\d\d)", text)
        return int(m[1]) * 60 + int(m[2])

    def step(key, length):
        """Presses `key` on a position slider: how far the seek moved the song from where it would
        have been had it played on, and from where it was when the key went down."""
        heard = len(heard_seeks())
        before = j.mpris("Position") / 1e6
        read = time.monotonic()
        mark = orca.mark()
        j.key(key)
        # Listening closely for the seek: when it is heard counts.
        deadline = time.monotonic() + 5
        while len(heard_seeks()) <= heard:
            j.check(time.monotonic() < deadline, f"waited 5 s for {key} on the position slider to seek")
            time.sleep(0.005)
        said = orca.wait_said(rf"^\d:\d\d of {length}$", since=mark)
        orca.check_not_said(BARE_NUMBER, since=mark)
        j.log(f"{key} on the position slider: Orca said {said!r}")
        at, target = seeks[-1]
        # What was said is where the thumb went; the song played on a moment while the key was
        # down, and the step counts from where it is when the key is let go. A video that falls
        # behind its clock (as in a slow, sanitized build on a busy machine) reports a position
        # seconds behind the thumb's, which the step then counts from.
        j.check(-3.5 < target - clock(said) < 1.6, f"Orca said {said!r} for a seek to {target:.2f} s")
        return target - (before + (at - read)), target - before

    right = step("Right", "4:00")[0]
    left = step("Left", "4:00")[0]
    j.log(f"one Right moved the song {right:+.2f} s, one Left {left:+.2f} s")
    j.check(right > 1 and left < -1 and abs(right + left) < 0.2,
            f"one Right moved the song {right:+.2f} s, one Left {left:+.2f} s")

    mark = tab_to("slider 'Volume'")
    orca.wait_said(r"Volume slider \d+ %", since=mark)
    press("Left", r"^\d+ %$", "Left on the volume")
    press("Right", r"^\d+ %$", "Right on the volume")
    # ----- Space on Pause is heard as the button's new name -----
    tab_to("push button 'Pause'")
    press("space", r"^Play push button", "Space on the full player's Pause")
    # ----- (end of the full player's Pause) -----
    j.key("Escape")
    j.wait_for(lambda: j.find_all("Home", role="page tab") and not j.find_all("Close", role="push button"),
               10, "Escape to close the full player")

    # ----- the video screen -----
    j.click(j.find("Clip", role="list item"))
    j.wait_for(lambda: j.mpris("Metadata").get("xesam:title") == "Clip", 15, "MPRIS to name the video")
    x, y, w, h = j.extents(j.find("Artwork", role="filler"))
    j.click((x + w + 120, y + h // 2))
    j.wait_for(lambda: j.find_all("Close", role="push button"), 10, "the full player to open with the video")
    j.click(j.find("Video"))
    full_screen = j.find("Full screen", role="push button")
    j.settled(full_screen)
    orca_log = j.output / "orca-debug.log"
    opened_at = orca_log.stat().st_size
    j.focus_window()
    mark = tab_to("slider 'Position'")
    orca.wait_said(r"Position slider \d:\d\d of 2:00", since=mark)
    right = step("Right", "2:00")[1]
    j.check(right > 0.5, f"Right on the video's position moved it {right:+.2f} s")
    # While the video plays, its buttons keep their names: the clock's refreshes of the controls
    # tell screen readers of no change (each one would be an event for Orca to handle). The
    # full-screen button tells it plainly: only full screen changes its name, and it stays off.
    with open(orca_log, errors="replace") as log:
        log.seek(opened_at)
        renamed = re.findall(r"property-change:accessible-name for \[push button \| (?:Exit full|Full) screen\]",
                             log.read())
    j.check(len(renamed) <= 1, f"the video screen's full-screen button was renamed {len(renamed)} times while it played")
    # ----- Space on the video's Pause is heard as the button's new name -----
    back_tab_to("push button 'Pause'")
    press("space", r"^Play push button", "Space on the video's Pause")
    # ----- (end of the video's Pause) -----
    j.key("Escape")
    j.gone("Full screen", role="push button")
    j.key("Escape")
    j.wait_for(lambda: j.find_all("Home", role="page tab") and not j.find_all("Close", role="push button"),
               10, "Escape to close the full player")

    # ----- the trimmer, from the import editor of a song handed over -----
    status, output = j.run_tarnik(tune)
    j.check(status == 0, f"handing the song over failed ({status}): {output}")
    j.find("Trim Audio, 0:00 - 0:20", role="list item", timeout=20)
    j.focus_window()
    tab_to("list item 'Artwork'")
    walk_to("Trim Audio, 0:00 - 0:20")
    j.key("Return")
    j.find("Start", role="text", timeout=10)
    done = j.find("Done", role="push button")
    j.check(not done.getState().contains(pyatspi.STATE_SENSITIVE), "Done was enabled before anything moved")

    mark = tab_to("slider 'Start Handle'")
    orca.wait_said(r"Start Handle slider 0:00", since=mark)
    press("Right", r"^0:01$", "Right on the start handle")
    press("Page_Up", r"^0:11$", "Page Up on the start handle")
    j.wait_for(lambda: done.getState().contains(pyatspi.STATE_SENSITIVE), 5,
               "Done to be enabled once a handle moved by keys")
    mark = tab_to("slider 'End Handle'")
    orca.wait_said(r"End Handle slider 0:20", since=mark)
    press("Left", r"^0:19$", "Left on the end handle")
    press("Home", r"^0:11$", "Home on the end handle: as far as the start")
    press("Page_Up", r"^0:20$", "Page Up on the end handle, kept within the song")
    press("Left", r"^0:19$", "Left on the end handle")
    # The playhead, on a slider of its own, is read as where it stands in the song.
    mark = tab_to("slider 'Position'")
    orca.wait_said(r"Position slider 0:1\d(\.\d)? of 0:20", since=mark)
    mark = tab_to("push button 'Done'")
    j.key("space")
    j.gone("Start", role="text")
    j.find("Trim Audio, 0:11 - 0:19", role="list item", timeout=10)
    j.key("Escape")
    j.gone("Trim Audio, 0:11 - 0:19", role="list item")

    # ----- the video screen reached by keys -----
    # The full player's picture of a video is a Tab stop; Space on it opens the video screen, which
    # is named by the video's title as it opens.
    x, y, w, h = j.extents(j.find("Artwork", role="filler"))
    j.click((x + w + 120, y + h // 2))
    j.wait_for(lambda: j.find_all("Close", role="push button"), 10, "the full player to open with the video")
    j.focus_window()
    tab_to("push button 'Video'")
    mark = orca.mark()
    j.key("space")
    j.find("Full screen", role="push button")
    orca.wait_said(r"\bClip dialog", since=mark)
    j.key("Escape")
    j.gone("Full screen", role="push button")
    j.key("Escape")
    j.wait_for(lambda: j.find_all("Home", role="page tab") and not j.find_all("Close", role="push button"),
               10, "Escape to close the full player")

    # ----- the image viewer and the document preview -----
    # Each is named by its file as it opens. The preview's Position is read as a time and keeps
    # quiet while the song plays on; the keys move it.
    mark = orca.mark()
    j.click(j.find(match=lambda n: n.getRoleName() == "list item" and n.name.startswith("Harbour")))
    j.find("Picture")
    orca.wait_said(r"\bHarbour\.png dialog", since=mark)
    j.key("Escape")
    j.gone("Picture")

    mark = orca.mark()
    j.click(j.find("More", role="push button",
                   within=j.find(match=lambda n: n.getRoleName() == "list item" and n.name.startswith("Northern"))))
    preview_action = j.find("Preview", role="push button")
    # The sheet bears the file's name too: the preview's is listened for once the sheet's was heard,
    # and the preview is told from the closing sheet by its Play button.
    orca.wait_said(r"\bNorthern Road\.mp3 dialog", since=mark)
    mark = orca.mark()
    j.click(preview_action)
    preview = j.find("Northern Road.mp3", role="dialog",
                     match=lambda n: bool(j.find_all("Play", role="push button", within=n)))
    orca.wait_said(r"\bNorthern Road\.mp3 dialog", since=mark)
    j.focus_window()
    tab_to("push button 'Play'")
    # Space on Play is heard as the button's new name.
    press("space", r"^Pause push button", "Space on the preview's Play")
    j.wait_for(lambda: j.find_all("Pause", role="push button", within=preview), 5, "the preview to play")
    mark = tab_to("slider 'Position'")
    orca.wait_said(r"Position slider 0:0\d of 4:00", since=mark)
    rest = orca.quiet(3)
    j.check(not rest, f"Orca spoke while the preview played and nobody touched its slider: {rest!r}")

    def preview_time():
        times = [clock(n.name) for n in j.find_all(role="label", within=preview) if re.match(r"^\d+:\d\d$", n.name)]
        return times[0] if times else None

    before = preview_time()
    said = press("Page_Up", r"^0:\d\d of 4:00$", "Page Up on the preview's position")
    j.check(clock(said) >= before + 10, f"Page Up at {before} s on the preview's position said {said!r}")
    j.wait_for(lambda: (preview_time() or 0) >= clock(said), 5, "the preview to play on from where Page Up took it")
    press("End", r"^4:00 of 4:00$", "End on the preview's position")
    press("Home", r"^0:00 of 4:00$", "Home on the preview's position")
    j.key("Escape")
    j.gone("Northern Road.mp3", role="dialog")


    # ----- the trimmer while its preview plays, and the volume editor -----
    # The trimmer is named as it opens; its Start and End fields are Tab stops where they are
    # drawn, above the playhead. While the preview plays, moving a handle onto the other one (the
    # range collapses to nothing) is read, the next move is read at once, and Orca is never
    # flooded with events (it ignores an application that floods it).
    status, output = j.run_tarnik(tune)
    j.check(status == 0, f"handing the song over failed ({status}): {output}")
    j.find("Trim Audio, 0:00 - 0:20", role="list item", timeout=20)
    j.focus_window()
    tab_to("list item 'Artwork'")
    walk_to("Trim Audio, 0:00 - 0:20")
    mark = orca.mark()
    j.key("Return")
    orca.wait_said(r"^Trim Audio panel", since=mark)
    orca.wait_said(r"Position slider 0:00 of 0:20", since=mark)
    j.check(focused() == "slider 'Position'", f"the trimmer opened with the focus on {focused()}")
    walked = []
    fields_entered = orca.mark()
    for _ in range(2):
        before = focused()
        j.key("shift+Tab")
        j.wait_for(lambda: focused() not in (None, before), 5, "Shift+Tab to move the focus")
        walked.append(focused())
    j.check(walked == ["text 'End'", "text 'Start'"], f"Shift+Tab from the playhead walked {walked}")

    mark = tab_to("push button 'Play'")
    orca.wait_said(r"^Play push button", since=mark)
    # ----- Leaving a trimmer field says nothing of its selection -----
    # The field drops its selection and shows its time again as the keyboard leaves it: that is
    # no news of the field left.
    orca.check_not_said(r"unselected|Selection deleted", since=fields_entered)
    # ----- (end of leaving a trimmer field) -----
    # Space on Play is heard as the button's new name.
    press("space", r"^Pause push button", "Space on the trimmer's Play")
    j.find("Pause", role="push button")
    mark = back_tab_to("slider 'End Handle'")
    orca.wait_said(r"End Handle slider 0:20", since=mark)
    # A value equal to the one read last (of any control) is told as the handle's focus, which Orca
    # reads with its name: either form says the time.
    press("Home", r"(^|End Handle slider )0:00\.?$", "Home on the end handle: the range collapses at the start")
    # The collapsed range rests: the next move is read promptly, not after a flood of events.
    start = time.monotonic()
    press("Right", r"(^|End Handle slider )0:01\.?$", "Right on the end handle after the collapse")
    heard = time.monotonic() - start
    j.check(heard < 1.0, f"Right on the end handle was read {heard:.1f} s after the key")
    mark = back_tab_to("slider 'Start Handle'")
    orca.wait_said(r"Start Handle slider 0:00", since=mark)
    press("End", r"(^|slider )0:01\.?$", "End on the start handle: the range collapses at the end")
    log = (j.output / "orca-debug.log").read_text(errors="replace")
    j.check("deluge" not in log, "Orca ignored the app's events as a deluge")
    j.key("Escape")
    j.gone("Start", role="text")

    # The volume editor: each dial is a Tab stop read as a slider named by what it sets, in
    # percent, turned by the keys; the field in each dial is named by what it sets; a level typed
    # there and taken with Return is read out.
    walk_to("Volume Adjust")
    mark = orca.mark()
    j.key("Return")
    orca.wait_said(r"System Volume slider 100 %", since=mark)
    mark = tab_to("text 'System Volume Value'")
    orca.wait_said(r"^System Volume Value", since=mark)
    # ----- A dial's field is read with its value; Escape hands the keyboard back to the dial -----
    # The field keeps the value it shows ("MAX") while Orca reads it; what is typed replaces it.
    orca.wait_said(r"\bMAX\b", since=mark)
    mark = orca.mark()
    j.key("Escape")
    j.wait_for(lambda: focused() == "slider 'System Volume'", 5, "Escape in the dial's field to go back to the dial")
    orca.wait_said(r"System Volume slider 100 %", since=mark)
    # ----- (end of a dial's field) -----
    mark = tab_to("slider 'Volume Level'")
    orca.wait_said(r"Volume Level slider 100 %", since=mark)
    press("Page_Down", r"^90 %$", "Page Down on the volume level")
    press("Left", r"^89 %$", "Left on the volume level")
    press("End", r"^100 %$", "End on the volume level")
    mark = tab_to("text 'Volume Level Value'")
    orca.wait_said(r"^Volume Level Value", since=mark)
    mark = orca.mark()
    j.type("50")
    j.key("Return")
    orca.wait_said(r"50 %", since=mark)
    j.key("Escape")
    j.gone("Volume Level", role="slider")
