"""A file of the person's where Tarnik keeps its documents (and with them its settings): Tarnik
says so once, with the path and what to do, and the rest of the app works. The Files tab opens
folders and goes back, the settings switches answer, and no alert comes back after its OK, however
many settings the screens write meanwhile. The file itself is left as it was. The same for a file
where the app's inbox belongs, which every start empties: the file stays, and is said once.
Another program holding the settings' lock (as a companion stopped mid-write would) holds nothing
up: a switch answers and the window with it, the alert says so after 10 s, and the change is written
once the lock frees. A session's end (SIGTERM) while a change waits for the lock quits the app as its
window would: the change is written once the lock frees, and the app then ends with status 0."""

import fcntl
import os
import plistlib
import signal
import subprocess
import time
from pathlib import Path

from journeylib import Journey

with Journey() as j:
    documents = Path(os.environ["XDG_DATA_HOME"]) / "tarnik" / "Documents"
    documents.parent.mkdir(parents=True, exist_ok=True)
    documents.write_bytes(b"the person's own file")
    j.make_song(j.home / "Music" / "Northern Road.mp3", seconds=5, title="Northern Road")
    j.start_tarnik()

    alert = j.find("Folder Unavailable", role="alert", timeout=20)
    said = alert.description
    j.check(str(documents) in said and "a file is in that folder's place" in said and "Move or rename it" in said,
            f"the alert names the file in the way and what to do: {said!r}")
    j.click(j.find("OK", role="push button"))
    j.gone("Folder Unavailable", role="alert")

    def no_alert(where):
        j.check(not j.find_all(role="alert"), f"an alert came back {where}: {j.texts()}")

    # The Files tab: into a folder and back, as often as one likes; each screen that shows writes
    # the folder it shows as a setting, which cannot be kept.
    j.click(j.find("Files", role="page tab"))
    for round in range(2):
        j.click(j.find("Music"))
        j.find("Northern Road")
        no_alert(f"after opening Music (round {round})")
        j.key("alt+Left")
        j.find("Music")
        no_alert(f"after going back (round {round})")

    # A settings switch answers, and its write failing says nothing more.
    j.click(j.find("Settings", role="page tab"))
    # The switch itself, not its row (which reads as a check box holding it).
    switch = j.wait_for(lambda: (j.find_all(role="check box", match=lambda n: n.childCount == 0) or [None])[0], 10,
                        "the Settings switches")
    j.click(switch)
    j.click(j.find("Files", role="page tab"))
    j.find("Music")
    no_alert("after a switch and back to Files")

    j.check(documents.is_file() and documents.read_bytes() == b"the person's own file",
            "the person's file is left as it was")

    # A file of the person's where the inbox belongs: the next start leaves it and says so once.
    j.stop_tarnik()
    documents.unlink()
    inbox = documents / "Library" / "Application Support" / "Containers" / "com.quilmera.tarnik" / "Documents" / "Inbox"
    inbox.parent.mkdir(parents=True)
    inbox.write_bytes(b"the person's inbox file")
    app = j.start_tarnik()
    alert = j.find("Folder Unavailable", role="alert", timeout=20)
    said = alert.description
    j.check(str(inbox) in said and "a file is in that folder's place" in said,
            f"the alert names the file in the inbox's place: {said!r}")
    j.click(j.find("OK", role="push button"))
    j.gone("Folder Unavailable", role="alert")
    no_alert("after the inbox's alert")
    j.check(inbox.is_file() and inbox.read_bytes() == b"the person's inbox file",
            "the person's file in the inbox's place is left as it was")

    # The settings' lock held by another program while a switch is pressed.
    settings = documents / "Library" / "Preferences" / "com.quilmera.tarnik.plist"
    lock = Path(str(settings) + ".lock")

    def lock_held():
        with open(lock, "rb") as probe:
            try:
                fcntl.flock(probe, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                return True
            return False  # closing the probe lets go of it again

    holder = subprocess.Popen(["flock", "--exclusive", str(lock), "cat"], stdin=subprocess.PIPE)
    try:
        j.wait_for(lambda: lock.exists() and lock_held(), 10, "flock to hold the settings' lock")
        j.click(j.find("Settings", role="page tab"))
        switch = j.wait_for(lambda: (j.find_all(role="check box", match=lambda n: n.childCount == 0) or [None])[0], 10,
                            "the Settings switches")
        pressed = time.monotonic()
        j.click(switch)
        j.click(j.find("Files", role="page tab", timeout=3))
        j.find("Music", timeout=3)
        answered = time.monotonic() - pressed
        j.check(answered < 3, f"the window answered {answered:.1f} s after the switch, waiting for the lock")
        alert = j.find("Error Occurred", role="alert", timeout=20)
        said = alert.description
        j.check("\"showHidden\"" in said and str(lock) in said and "has held its lock file" in said,
                f"the alert says the lock is held: {said!r}")
        j.click(j.find("OK", role="push button"))
        j.gone("Error Occurred", role="alert")
        j.check(not plistlib.loads(settings.read_bytes()).get("showHidden"), "nothing written while the lock is held")
    finally:
        holder.stdin.close()
        holder.wait(10)
    j.wait_for(lambda: plistlib.loads(settings.read_bytes()).get("showHidden") is True, 10,
               "the change written once the lock freed")

    # The session ends while a switch's change waits for the lock.
    import pyatspi  # the journey has started the accessibility bus by now

    holder = subprocess.Popen(["flock", "--exclusive", str(lock), "cat"], stdin=subprocess.PIPE)
    try:
        j.wait_for(lock_held, 10, "flock to hold the settings' lock")
        j.click(j.find("Settings", role="page tab"))
        switch = j.wait_for(lambda: (j.find_all(role="check box", match=lambda n: n.childCount == 0) or [None])[0], 10,
                            "the Settings switches")
        j.check(switch.getState().contains(pyatspi.STATE_CHECKED), "the switch shows the change written before")
        j.click(switch)
        j.wait_for(lambda: not switch.getState().contains(pyatspi.STATE_CHECKED), 10, "the switch to turn off")
        app.send_signal(signal.SIGTERM)
        j.check(plistlib.loads(settings.read_bytes()).get("showHidden") is True, "nothing written while the lock is held")
    finally:
        holder.stdin.close()
        holder.wait(10)
    status = app.wait(20)
    j.check(status == 0, f"the app ended with status {status} on SIGTERM")
    j.check(plistlib.loads(settings.read_bytes()).get("showHidden") is False, "the change written as the app quit")
