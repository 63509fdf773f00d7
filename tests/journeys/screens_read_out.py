"""Every screen the app presents over the window, one after another: while it shows, nothing under it
is on screen to a screen reader (the browser's rows, Edit and the tabs, the full player under the
video screen), only the screen on top; each alert and sheet is an alert or a dialog named by its
title, and every control on screen has a name. Around them, what is read is what shows: the list/grid
button slid out of sight above the rows is not on screen, the Settings switches are where they are
drawn, and a file name that holds a line break is read on one line."""

import os
import plistlib
from pathlib import Path

from journeylib import Journey
from gi.repository import GLib

# What a person acts on: each must have a name a screen reader can say.
CONTROLS = ("push button", "toggle button", "check box", "text", "slider", "dial", "menu item", "page tab",
            "list item")

with Journey() as j:
    j.make_song(j.home / "Northern Road.mp3", seconds=60, title="Northern Road")
    j.make_picture(j.home / "Harbour.png")
    j.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=60", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", j.home / "Clip.mp4")
    # A song listed, then deleted before it is played.
    j.make_song(j.home / "Gone.mp3", seconds=5, title="Gone")
    (j.home / "Notes\nDraft.txt").write_text("A note.\n")
    purchases = Path(os.environ["XDG_DATA_HOME"]) / "tarnik" / "Documents" / "Media" / "Purchases"
    purchases.mkdir(parents=True)
    (purchases / "alpha.m4r").write_bytes(b"ringtone")
    with open(purchases / "Ringtones.plist", "wb") as out:
        plistlib.dump({"Ringtones": {"alpha.m4r": {"Name": "Alpha"}}}, out)
    j.start_tarnik()
    j.click(j.find("Files", role="page tab"))
    j.find("Northern Road", role="list item")

    def row(start):
        return j.find(match=lambda n: n.getRoleName() == "list item" and n.name.startswith(start))

    def layers():
        """The window's children a screen reader finds on screen, a notice banner aside."""
        window = j._tarnik_window()
        children = [window.getChildAtIndex(i) for i in range(window.childCount)]
        return [c for c in children
                if c is not None and j.showing(c) and c.getRoleName() not in ("label", "notification")]

    def named():
        """(name, role) of what shows; a node that goes while it is read (a row reused) is left out."""
        found = set()
        for n in j.find_all():
            try:
                found.add((n.name, n.getRoleName()))
            except GLib.GError:
                pass
        return found

    def under(marks):
        """The marks of the screens underneath that a screen reader still finds on screen."""
        return sorted(marks & named())

    def marks():
        """What the screen shown now is known by: its tabs, rows, Edit and Back."""
        return {(name, role) for name, role in named()
                if role in ("page tab", "list item") or name in ("Edit", "Back")}

    # The list/grid button sits above the rows, hidden under the navigation bar, until a pull down
    # slides it in: it is not on screen meanwhile.
    j.check(not j.find_all("Grid", role="push button") and not j.find_all("List", role="push button"),
            "the list/grid button slid out of sight is on screen to a screen reader")

    def share(start):
        j.click(j.find("More", role="push button", within=row(start)))

    def full_player():
        art = j.find("Artwork", role="filler")
        j.settled(art)
        x, y, w, h = j.extents(art)
        j.click((x + w + 120, y + h // 2))

    def playing(title):
        return lambda: j.mpris("Metadata").get("xesam:title") == title

    def tab(name, sign):
        return lambda: (j.click(j.find(name, role="page tab")), j.find(*sign))

    def one_line():
        """A file name that holds a line break is read on one line wherever it shows."""
        j.find("Notes Draft", role="label")
        j.find("Notes Draft.txt", role="text")
        broken = [n.name for n in j.find_all() if "\n" in n.name]
        j.check(not broken, f"names read with a line break: {broken}")

    # Each screen: how it opens (None: it is back on top once the one over it closed), what shows it
    # is up, the role and name it has when it is an alert or a sheet, what else is checked on it and
    # how it closes (None: what opens the next screen takes it away, or it closes with the next).
    # Those marked "base" open from the window's own screen, whose marks are then taken.
    screens = [
        dict(name="share sheet", base=True, open=lambda: share("Northern Road"),
             sign=("Import to Music", "push button"), card=("dialog", "Northern Road.mp3")),
        dict(name="import editor", open=lambda: j.click(j.find("Import to Music", role="push button")),
             sign=("Trim Audio", "label")),
        dict(name="trimmer", open=lambda: j.click(j.find("Trim Audio", role="label")), sign=("Start", "text"),
             close=lambda: j.click(j.find("Cancel", role="push button"))),
        dict(name="import editor, back on top", sign=("Trim Audio", "label"), close=lambda: j.key("Escape")),
        dict(name="preview", base=True, open=lambda: j.click(row("Notes")),
             sign=("Done", "push button"), extra=one_line, close=lambda: j.key("Escape")),
        dict(name="image viewer", base=True, open=lambda: j.click(row("Harbour")), sign=("Picture", None),
             close=lambda: j.key("Escape")),
        dict(name="Cannot Play", base=True, open=lambda: ((j.home / "Gone.mp3").unlink(), j.click(row("Gone"))), sign=("OK", "push button"),
             card=("alert", "Cannot Play"), close=lambda: j.key("Return")),
        dict(name="full player", base=True,
             open=lambda: (j.click(row("Clip")), j.wait_for(playing("Clip"), 15, "the video to play"), full_player()),
             sign=("Video", None)),
        dict(name="video screen", open=lambda: j.click(j.find("Video")), sign=("Full screen", "push button"),
             close=lambda: j.key("Escape")),
        dict(name="full player, back on top", sign=("Video", None), close=lambda: j.key("Escape")),
        dict(name="Rename alert", base=True, before=tab("Ringtones", ("Alpha", "list item")), open=lambda: j.click(j.find("Alpha", role="list item")),
             sign=("Ringtone Name", "text"), card=("alert", "Rename"),
             close=lambda: j.click(j.find("Cancel", role="push button"))),
        dict(name="Settings' sheet", base=True, before=tab("Settings", ("More", "push button")),
             open=lambda: j.click(j.find("More", role="push button")),
             sign=("Contact Developer", "push button"), card=("dialog", None)),
        dict(name="Message Failure", open=lambda: j.click(j.find("Contact Developer", role="push button")),
             sign=("OK", "push button"), card=("alert", "Message Failure"), close=lambda: j.key("Return")),
    ]
    base = set()
    for screen in screens:
        name = screen["name"]
        if screen.get("before"):
            screen["before"]()
        if screen.get("base"):
            j.find(role="page tab")
            base = marks()
        if screen.get("open"):
            screen["open"]()
        j.log(f"the {name} shows")
        j.find(screen["sign"][0], role=screen["sign"][1], timeout=20)
        j.wait_for(lambda: len(layers()) == 1, 10, f"the {name} alone among the window's layers on screen")
        j.wait_for(lambda: not under(base), 10, f"what lies under the {name} to leave the screen")
        unnamed = [(n.getRoleName(), j.extents(n)) for n in j.find_all(match=lambda n: not n.name)
                   if n.getRoleName() in CONTROLS]
        j.check(not unnamed, f"controls of the {name} without a name: {unnamed}")
        if screen.get("card"):
            role, title = screen["card"]
            card = j.find(title, role=role)
            j.check(card.name, f"the {name} has no name")
            buttons = j.find_all(role="push button", within=card)
            j.check(buttons and all(b.name for b in buttons),
                    f"a button of the {name} has no name: {[b.name for b in buttons]}")
            if name == "Rename alert":
                j.check("Clear Text" in [b.name for b in buttons],
                        f"the Rename alert's clear button is not named: {[b.name for b in buttons]}")
        if screen.get("extra"):
            screen["extra"]()
        if screen.get("close"):
            screen["close"]()
            j.gone(screen["sign"][0], role=screen["sign"][1])

    # The Settings switches are where they are drawn: 51 x 31, inside their row (which reads as a
    # check box too, holding the switch).
    j.click(j.find("Settings", role="page tab"))
    switches = j.wait_for(lambda: j.find_all(role="check box", match=lambda n: n.childCount == 0), 10,
                          "the Settings switches")
    for switch in switches:
        x, y, w, h = j.extents(switch)
        j.check((w, h) == (51, 31), f"the switch {switch.name!r} is reported at {(x, y, w, h)}")
