"""The share sheet's "Import to Music" opens the import editor; a double click on its Import, as a
hurried person gives it, imports the song once: one file lands in the library, not "Song.m4a" and
"Song 2.m4a". In the browser, Edit, a song chosen and a double click on the toolbar's Import opens
"Choose an Import destination"; the second click, which lands on whatever action comes under the
pointer, chooses nothing: the sheet stays and nothing is imported."""

import os
import time
from pathlib import Path

from journeylib import Journey

with Journey() as j:
    music = Path(os.environ["XDG_DATA_HOME"]) / "tarnik" / "Documents" / "Media" / "Library" / "Music"
    j.make_song(j.home / "Song.mp3", seconds=5, title="Song", artist="Ana")
    j.start_saltrig()
    j.start_tarnik()
    j.click(j.find("Files", role="page tab"))
    j.find("Song", role="list item")
    j.click(j.find("More", role="push button"))
    j.click(j.find("Import to Music", role="push button"))
    j.double_click(j.find("Import", role="push button"))
    j.wait_for(lambda: list(music.glob("*.m4a")), 60, "the song to land in the library")
    j.gone("Import", role="push button", timeout=30)
    # A second import would have been asked for with the first and lands right after it.
    time.sleep(5)
    landed = sorted(p.name for p in music.glob("*.m4a"))
    j.check(landed == ["Song.m4a"], f"the library holds {landed}")

    # Browser: Edit, choose the song, double-click Import (two clicks 80 ms apart).
    library = music.parent
    before = sorted(str(p.relative_to(library)) for p in library.rglob("*") if p.is_file())
    j.click(j.find("Edit", role="push button"))
    j.click(j.find("Song", role="list item"))
    j.double_click(j.find("Import", role="push button"), interval=0.08)
    j.find("Choose an Import destination", role="label")
    time.sleep(3)
    j.check(j.find_all("Choose an Import destination", role="label"),
            "the second click of the double click closed the destination sheet")
    after = sorted(str(p.relative_to(library)) for p in library.rglob("*") if p.is_file())
    j.check(after == before, f"the second click imported: the library went from {before} to {after}")
    j.check(not j.find_all("Import Complete"), "the second click imported (Import Complete shows)")
    # The sheet works as before once it is in.
    j.click(j.find("Cancel", role="push button"))
    j.gone("Choose an Import destination", role="label")
