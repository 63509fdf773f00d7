"""With a song playing, Edit on the Ringtones tab slides the mini player away and its toolbar's
"Delete All" shows whole; a click on the toolbar's Delete, where the mini player was, reaches Delete: the chosen ringtone goes and the full
player stays closed. Leaving edit mode brings the mini player back, still playing."""

import os
from pathlib import Path

from journeylib import Journey

NAMES = ("Morning Bell", "Soft Chime", "Marimba Loop")

with Journey() as j:
    # The ringtone catalogue where the app keeps it (its documents folder without /var/mobile).
    purchases = Path(os.environ["XDG_DATA_HOME"]) / "tarnik" / "Documents" / "Media" / "Purchases"
    purchases.mkdir(parents=True)
    entries = ""
    for i, name in enumerate(NAMES, 1):
        (purchases / f"tone-{i}.m4r").write_bytes(b"ring")
        entries += f"<key>tone-{i}.m4r</key><dict><key>Name</key><string>{name}</string></dict>"
    (purchases / "Ringtones.plist").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>Ringtones</key>'
        f"<dict>{entries}</dict></dict></plist>\n")
    j.make_song(j.home / "Northern Road.mp3", seconds=240, title="Northern Road", artist="Mira Vale")
    j.start_tarnik()

    j.play_from_files("Northern Road")
    j.find("Artwork", role="filler")  # the mini player is up

    j.click(j.find("Ringtones", role="page tab"))
    j.click(j.find("Edit"))
    j.wait_for(lambda: not j.find_all("Artwork", role="filler"), 10, "Edit to slide the mini player away")
    # The toolbar's button, first made for "Delete", now says "Delete All" and has the room for it:
    # its title is drawn whole, its padding (8 px) clear on both sides; a cut title is drawn over it.
    j.settled(j.find("Delete All", role="push button"))
    bx, by, bw, bh = j.extents(j.find("Delete All", role="push button"))
    frame = j.frame()
    background = frame.pixel(bx + bw // 2, by + 1)
    ink = [x for x in range(bx, bx + bw)
           if any(max(abs(a - b) for a, b in zip(frame.pixel(x, y), background)) > 80 for y in range(by, by + bh))]
    j.check(ink and ink[0] >= bx + 10 and ink[-1] <= bx + bw - 11,
            f"\"Delete All\" is cut by its button (ink {ink[:1]}..{ink[-1:]} in {bx}..{bx + bw})")
    j.click(j.find("Soft Chime"))
    j.click(j.find("Delete"))
    j.gone("Soft Chime")
    j.check(not j.find_all("Close", role="push button"), "the click on Delete opened the full player")
    j.check("Soft Chime" not in (purchases / "Ringtones.plist").read_text(), "the catalogue still lists it")
    j.check(not (purchases / "tone-2.m4r").exists(), "the ringtone's file is still there")
    for name in ("Morning Bell", "Marimba Loop"):
        j.find(name)

    # Deleting ends edit mode: the mini player comes back, and the song never stopped.
    j.wait_for(lambda: j.find_all("Artwork", role="filler"), 10, "the mini player to come back")
    j.check(j.mpris("PlaybackStatus") == "Playing", "the song stopped playing")
