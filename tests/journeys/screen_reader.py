"""The app driven from the keyboard alone with Orca, the desktop's screen reader, listening: what Orca
says at each step is what a blind person hears. The guide names its page area and reads each page
that comes in; the tab bar names the tab the keyboard reaches and Left and Right switch tabs aloud;
every move through a list says the row (the Files list, the import editor, Ringtones, Settings, edit
mode), and coming back to a list (Tab, Escape from a sheet or a screen) says the list and its row; a
list counts each of its rows once, Grid and back to List included, and a long folder all of its
entries, loaded or not; "where am I" in a short folder counts its entries alone; End in a long
folder reaches its last entry and Home its first, each move heard in the grid too; a folder of
10,000 entries keeps nobody waiting: its list is announced at once without a count, End reaches its
last entry, a key after it is answered and "where am I" gives a row's place among all entries; a
control whose name changes (Grid/List, Edit/Done) says its new name; a row chosen in edit mode says
it is checked; Return presses a sheet's focused button; Escape closes a sheet, a screen and the
Rename alert with the focus in its field; Empty Cache's notice is read out. Nothing is read twice in
a row.

Text fields are read whole (the Rename field's name and a selection in it), a word move in a field
reads each word it crosses, and the field answers at once whatever is asked of it on the
accessibility bus, malformed questions included, and the app lives on; a field's row says its
label with its value ("Title, Bravo"), a row not chosen in edit mode says "not checked", a settings
row is a check box read with its state that Space toggles aloud, and after a rename the keyboard
stays on the renamed row.

Tab from the tab bar stops on the Grid button above a folder's list, as Shift+Tab from the list
does; the artwork search that finds nothing says why, aloud, as its notice appears."""

import os
import plistlib
import re
import shutil
import subprocess
import time
from pathlib import Path

from journeylib import Journey

SONGS = ("Alpha", "Bravo", "Charlie", "Delta", "Echo")

with Journey() as j:
    for name in SONGS:
        j.make_song(j.home / "Music" / f"{name}.mp3", seconds=5, title=name)
    purchases = Path(os.environ["XDG_DATA_HOME"]) / "tarnik" / "Documents" / "Media" / "Purchases"
    purchases.mkdir(parents=True)
    for file in ("aurora.m4r", "breeze.m4r"):
        (purchases / file).write_bytes(b"ringtone")
    with open(purchases / "Ringtones.plist", "wb") as out:
        plistlib.dump({"Ringtones": {"aurora.m4r": {"Name": "Aurora"}, "breeze.m4r": {"Name": "Breeze"}}}, out)
    # A long folder beside the home folder, out of the way of the steps that count the home's rows.
    many = j.home.parent / "Many"
    one = j.make_song(many / "Song 001.mp3", seconds=1)
    for n in range(2, 201):
        shutil.copyfile(one, many / f"Song {n:03}.mp3")
    # A folder of 10,000 entries beside it (links to one song, which are quick to make).
    thousands = j.home.parent / "Thousands"
    thousands.mkdir()
    for n in range(1, 10001):
        os.link(one, thousands / f"Take {n:05}.mp3")
    j.start_tarnik()
    j.focus_window()
    orca = j.start_orca()
    orca.quiet(2)

    def focused():
        """The control the keyboard stands on, as (role, name), or None."""
        node = j.focused()
        return (node.getRoleName(), node.name) if node else None

    def back_to(role, name, heard):
        """Presses Shift+Tab until the keyboard stands on a control of that role (and name, when
        given), each press once the focus has moved, then waits for Orca to say `heard`: a person
        listens to each stop before the next press, however slowly the speech comes."""
        walked = []
        for _ in range(10):
            mark = orca.mark()
            before = focused()
            j.key("shift+Tab")
            j.wait_for(lambda: focused() not in (None, before), 5, "Shift+Tab to move the focus")
            walked.append(focused())
            if walked[-1][0] == role and name in (None, walked[-1][1]):
                orca.wait_said(heard, since=mark)
                return
        j.check(False, f"Shift+Tab never reached a {role} {name or ''} (walked {walked})")

    def orca_done(still=0.3, timeout=10):
        """Waits until Orca has handled what came: its debug log stands still for `still` seconds."""
        log = j.output / "orca-debug.log"
        last = [log.stat().st_size, time.monotonic()]

        def done():
            size = log.stat().st_size
            if size != last[0]:
                last[:] = [size, time.monotonic()]
            return time.monotonic() - last[1] >= still

        j.wait_for(done, timeout, "Orca to handle what came")

    def field_questions(node):
        """A way to ask the app's text field `node` one question on the accessibility bus, as any
        program there may: returns ("reply", values) or ("error", the error's name), waiting 5 s
        at most."""
        from gi.repository import Gio, GLib

        address = j._session().call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
                                         0, 3000, None).unpack()[0]
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)

        def ask(interface, member, signature, *args):
            try:
                reply = bus.call_sync(node.app.bus_name, node.path, interface, member,
                                      GLib.Variant(f"({signature})", args) if signature else None, None,
                                      Gio.DBusCallFlags.NONE, 5000, None)
                return "reply", reply.unpack()
            except GLib.Error as error:
                return "error", Gio.DBusError.get_remote_error(error) or error.message

        return ask

    def step(keys, *expected, timeout=15):
        """Presses the keys, waits for each expected utterance (regular expressions, in order) and
        checks that nothing was read twice in a row meanwhile; returns what was said."""
        mark = orca.mark()
        for key in keys.split():
            j.key(key)
            # One key at a time, as a person listening does: each waits for Orca to hear it.
            time.sleep(0.4)
        for pattern in expected:
            orca.wait_said(pattern, since=mark, timeout=timeout)
        said = orca.said(mark)
        repeated = [a for a, b in zip(said, said[1:]) if a == b]
        j.check(not repeated, f"after {keys}, Orca read {repeated!r} twice (it said {said!r})")
        return said

    # The guide, on the first tab: its page area is named, and each page that comes in is read.
    said = step("Tab", r"^Guide", r"^Media Importer", r"browse your entire device")
    # The page's text once: the page area is heard as the page's context, not read out with it.
    told = [u for u in said if "browse your entire device" in u]
    j.check(len(told) == 1, f"after Tab, Orca read the first page's text {len(told)} times (it said {said!r})")
    step("Right", r"^Easy To Use", r"import multiple files")
    step("Right", r"^Your Ringtones", r"Audio imported as a ringtone")
    step("Left", r"^Easy To Use")
    # Back on the tab bar, Right chooses Files and names it.
    step("shift+Tab", r"^Home page tab")
    step("Right", r"^Files page tab")
    # ----- Forward Tab reaches the Grid button, as Shift+Tab does -----
    step("Tab", r"^Grid push button")
    # ----- (end of Tab to Grid) -----
    # Tab goes into the list: the list, then its row.
    step("Tab", r"^List with 1 item", r"^Music")
    said = step("Return", r"^List with 5 items", r"^Alpha")
    # Each move says the row it reaches.
    step("Down", r"^Bravo")
    step("Down", r"^Charlie")
    step("Up", r"^Bravo")
    # "Where am I" gives the row's place among the folder's five entries, with nothing else of the
    # list (its footer, its background) counted among them.
    step("KP_Enter", r"^2 of 5\.")
    # A row's sheet, then Escape: back on the list, its row is read again.
    step("Menu", r"Bravo\.mp3 dialog", r"Import to Music")
    step("Escape", r"^Bravo")
    # Return presses the sheet's focused button: the import editor comes, and its rows are read.
    # Not all of its rows show, and it knows only those: it is announced without a count.
    step("Menu", r"Import to Music push button")
    step("Return", r"^list\.$", timeout=15)
    step("Down", r"^(Trim Audio|Volume Adjust)")
    # ----- The artwork search says why it found nothing -----
    # No web service is set up here: the notice that takes the covers' place is read out as it
    # appears, with that cause, and Escape is back on the editor's row.
    for _ in range(3):
        if focused() == ("list item", "Search For Album Artwork"):
            break
        step("Down", r".")
    step("Return", r"No web service is set up for the artwork search")
    step("Escape", r"^Search For Album Artwork")
    # ----- (end of the artwork search) -----
    # ----- Values read with their labels -----
    # A field's row says what it holds with its label: the song's title, "Title, Bravo".
    heard = []
    for _ in range(6):
        heard += step("Down", r".")
        if any(u.startswith("Title") for u in heard):
            break
    j.check(any(re.match(r"^Title, Bravo\b", u) for u in heard), f"the Title row without its value: {heard!r}")
    # ----- (end of values read with their labels) -----
    # ----- A field is read once as the keyboard comes in -----
    # Tab goes into the fields, the Track number's and then the title's, whose text comes selected:
    # read with the field, once, not also before the field is named ("Bravo selected. Title text.
    # Bravo selected.").
    step("Tab", r"^Track text")
    said = step("Tab", r"^Title text", r"Bravo")
    told = [u for u in said if "Bravo" in u]
    j.check(len(told) == 1, f"entering the Title field, Orca read its text {len(told)} times (it said {said!r})")
    # Escape leaves the field for its row, which is read: the keyboard never rests on nothing.
    step("Escape", r"^Title, Bravo")
    j.check(focused() == ("list item", "Title, Bravo"), f"Escape in the Title field left the keyboard on {focused()}")
    # ----- (end of a field read once) -----
    # Escape closes the editor, and the list's row is read, even by a screen reader as slow as a
    # busy machine makes it: one that compares the row with the editor's row it left and is still
    # at it when the editor's screen goes away.
    orca.slow_focus(1)
    step("Escape", r"^Bravo")
    orca.slow_focus()
    j.wait_for(lambda: not j.find_all(role="list item", match=lambda n: n.name.startswith("Trim Audio")), 10,
               "Escape to close the import editor")
    step("Down", r"^Charlie")
    step("Up", r"^Bravo")
    # Return plays the song; its row then says so whenever the keyboard comes to it.
    j.key("Return")
    j.wait_for(lambda: j.mpris("PlaybackStatus") == "Playing", 15, "MPRIS to say Playing")
    step("Down", r"^Charlie")
    step("Up", r"^Bravo", r"Playing")
    # Paused from the desktop's media keys, so that the rest is heard in quiet.
    subprocess.run(["playerctl", "--player=tarnik", "pause"], check=True)
    j.wait_for(lambda: j.mpris("PlaybackStatus") == "Paused", 10, "the song to pause")

    # Grid and back to List: the button says its new name, and the list holds the five files only.
    step("shift+Tab", r"^Grid push button")
    step("space", r"^List")
    step("space", r"^Grid")
    said = step("Tab", r"^List with \d+ items?", r"^Alpha")
    listed = [u for u in said if u.startswith("List with")]
    j.check(listed == ["List with 5 items."], f"the list after Grid and List: {listed!r}")

    # Edit says Done; the rows are read in edit mode too.
    # Shift+Tab back to Edit, through the tab bar and the mini player that came with the song.
    back_to("push button", "Edit", r"^Edit push button")
    step("space", r"^Done")
    # On through the tab bar and the Grid button into the list.
    step("Tab Tab Tab", r"^Alpha")
    # A row chosen in edit mode says so, then and whenever the keyboard comes back to it.
    step("space", r"^Alpha checked")
    # A row not chosen says so ("not checked"), as a check box does, also once it is un-chosen.
    step("Down", r"^Bravo not checked")
    step("Up", r"^Alpha checked")
    step("space", r"^Alpha not checked")

    # Ringtones: the tab, its rows, the Rename alert and Escape from its field.
    # Back to the tab bar from the list, as a person does with Shift+Tab.
    back_to("page tab", None, r"page tab")
    step("Right", r"^Ringtones page tab")
    step("Tab", r"^List with 2 items", r"^Aurora")
    step("Down", r"^Breeze")
    step("Return", r"Rename")
    step("Escape", r"^Breeze")
    # ----- Text fields read whole; the keyboard stays on a renamed row -----
    # The Rename field reads the whole name it holds ("Breeze", never "Breez"), and a selection in
    # it whole.
    step("Return", r"^Ringtone Name text", r"^Breeze\.?$")
    # Back into the field with Shift+Tab, its whole text is selected, and read whole with it.
    step("Tab", r".")
    step("shift+Tab", r"^Breeze selected")
    # A word move in the field reads the word it crosses (asking for the word at the field's end
    # once froze the app).
    j.type("Breeze Wind")
    # As a person does, Ctrl stays down through the moves, and each word is heard out before the
    # next move: Orca takes a caret's move for a word move only when it has heard the key first and
    # Ctrl is still down (Qt moves the caret after waiting 100 ms at most for Orca to take the key).
    j._xdotool("keydown", "ctrl")
    try:
        for key, word in (("Left", "Wind"), ("Left", "Breeze"), ("Right", "Breeze"), ("Right", "Wind")):
            orca_done()
            step(key, rf"^{word}\b")
    finally:
        j._xdotool("keyup", "ctrl")
    # Whatever a screen reader asks of the field, however malformed, the app answers at once and
    # lives on: each of these once killed it or held it for minutes.
    field = j.focused()
    j.check(field.getRoleName() == "text", f"the keyboard left the field: {field.getRoleName()} {field.name}")
    asked = time.monotonic()
    ask = field_questions(field)
    refused = ("error", "org.freedesktop.DBus.Error.InvalidArgs")
    for member, signature, args, answer in (
            ("GetAttributeRun", "", (), refused),
            ("GetAttributes", "", (), refused),
            ("GetText", "", (), refused),
            ("GetAttributeRun", "s", ("7",), refused),
            ("GetTextAtOffset", "iu", (11, 1), ("reply", ("Wind", 7, 11)))):
        said = ask("org.a11y.atspi.Text", member, signature, *args)
        j.check(said == answer, f"{member}{args} was answered {said!r}, not {answer!r}")
        j.check(ask("org.freedesktop.DBus.Properties", "Get", "ss", "org.a11y.atspi.Text", "CharacterCount")
                == ("reply", (11,)), f"the app no longer answers after {member}{args}")
    # Edits far outside the field are clamped to it: an insertion at a position in the millions
    # killed the app, a length past the string's inserted the memory after it, and a range before
    # the start deleted the field's last letters.
    editable = "org.a11y.atspi.EditableText"
    for member, signature, args, now in (
            ("InsertText", "isi", (2**31 - 1, "xy", 2), "Breeze Windxy"),
            ("InsertText", "isi", (0, "xy", 2**31 - 1), "xyBreeze Windxy"),
            ("DeleteText", "ii", (-3, 0), "xyBreeze Windxy"),
            ("DeleteText", "ii", (-2**31, 2), "Breeze Windxy")):
        said = ask(editable, member, signature, *args)
        j.check(said == ("reply", (True,)), f"{member}{args} was answered {said!r}")
        said = ask("org.a11y.atspi.Text", "GetText", "ii", 0, -1)
        j.check(said == ("reply", (now,)), f"after {member}{args} the field holds {said!r}, not {now!r}")
    # The extents of the whole int range of an empty field.
    j.key("ctrl+a", "BackSpace")
    j.wait_for(lambda: field.queryText().characterCount == 0, 5, "the field to empty")
    said = ask("org.a11y.atspi.Text", "GetRangeExtents", "iiu", -2**31, 2**31 - 1, 0)
    j.check(said == ("reply", (-1, -1, 0, 0)), f"the empty field's extents were answered {said!r}")
    print(f"journey: the questions to the field took {time.monotonic() - asked:.1f} s")
    # A new name, then Return: the keyboard stays on the renamed row, which is read. Orca hears
    # the typing out first: one still busy with the field's last letters when the field goes finds
    # it gone without knowing its place, and Orca 43 then drops what it had to say of the row.
    j.type("Breezy")
    orca_done()
    step("Return", r"^Breezy")
    j.wait_for(lambda: focused() == ("list item", "Breezy"), 5, "the keyboard on the renamed row")
    # ----- (end of text fields and rename) -----

    # Settings: each row is read as the keyboard reaches it, Empty Cache's notice is read out.
    step("shift+Tab", r"page tab")
    step("Right", r"^Settings page tab")
    # ----- A switch row is a check box: read with its state, toggled by Space -----
    # The table knows only the rows on screen: it is announced without a count, never with theirs.
    said = step("Tab", r"^list\.$", r"^Show Hidden Files check box not checked")
    counted = [u for u in said if u.startswith("List with")]
    j.check(not counted, f"Tab into the settings: Orca counted the rows on screen {counted!r} (it said {said!r})")
    step("space", r"^checked")
    step("space", r"^not checked")
    # ----- (end of the switch row) -----
    reached = []
    for _ in range(12):
        said = step("Down", r".")
        reached += said
        if any(u.startswith("Empty Cache") for u in said):
            break
    j.check(any(u.startswith("Empty Cache") for u in reached), f"Down never reached Empty Cache: {reached!r}")
    counted = [u for u in reached if u.startswith("List with")]
    j.check(not counted, f"Down through the settings: Orca counted the rows on screen {counted!r}")
    step("Return", r"Cleaning\.\.\.")

    # The How To Guide, from Settings' More: named as it opens, each paragraph read as the keyboard
    # reaches it, and only then: the first once, not also with the page as it opens.
    back_to("push button", "More", r"^More push button")
    step("space", r"How To Guide")
    said = step("Return", r"^Instructions", r"^Browse: the Files tab.* label\.$")
    told = [u for u in said if "Browse: the Files tab" in u]
    j.check(len(told) == 1, f"opening the guide, Orca read its first paragraph {len(told)} times (it said {said!r})")
    step("Tab", r"^Import: tap Edit")
    step("Tab", r"^Edit before importing")
    # Escape closes it, back on the settings.
    j.key("Escape")
    j.gone(name="Instructions")

    # ----- A settings switch reached with Shift+Tab is read once, as its row -----
    # Back from More into the list, each switch is heard as its row is ("... check box checked."),
    # with no state said before it for the row around it.
    for _ in range(2):
        said = step("shift+Tab", r"check box (not )?checked")
        stray = [u for u in said if re.match(r"^(not )?checked\.?$", u)]
        j.check(not stray, f"after Shift+Tab onto a settings switch, Orca said {stray!r} (it said {said!r})")
    # ----- (end of a switch reached with Shift+Tab) -----

    # ---- A long folder: its true size is said, End reaches its last entry and Home its first,
    # in the list and in the grid, however few of its rows are loaded or on screen.
    long_folder_started = time.monotonic()
    back_to("page tab", None, r"page tab")
    step("Home", r"^Home page tab")
    step("Right", r"^Files page tab")
    step("Tab", r"^(Grid|List) push button")
    step("Tab", r"^List with")
    # Back from the home folder to the folder above it, where the long folder is.
    step("BackSpace", r"^Music")
    said = step("BackSpace", r".")
    for _ in range(8):
        if any(u.startswith("Many") for u in said):
            break
        said = step("Down", r".")
    else:
        j.check(False, "Down never reached the folder Many")
    step("Return", r"^List with 200 items", r"^Song 001")
    step("End", r"^Song 200")
    step("Home", r"^Song 001")
    # In the grid too: Home from the last tile is heard, though the tile it reaches may be the
    # very widget that showed the last one.
    step("shift+Tab", r"^Grid push button")
    step("space", r"^List")
    step("Tab", r"^List with 200 items")
    step("End", r"^Song 200")
    step("Home", r"^Song 001")
    step("End", r"^Song 200")
    # Back to the list layout, which every level shares.
    step("shift+Tab", r"^List push button")
    step("space", r"^Grid")

    # A folder of 10,000 entries keeps nobody waiting: Tab into its list is spoken at once (the
    # list without a count, which Orca would take seconds to make by asking every row), End
    # reaches the last entry, a key pressed after it is answered, and "where am I" gives the
    # row's place among all of them. The bounds are many times what it takes, for a busy machine.
    def within(keys, pattern, seconds):
        mark = orca.mark()
        started = time.monotonic()
        j.key(keys)
        orca.wait_said(pattern, since=mark, timeout=seconds + 15)
        took = time.monotonic() - started
        j.check(took < seconds,
                f"after {keys}, Orca said /{pattern}/ only after {took:.1f} s (it said {orca.said(mark)!r})")
        return orca.said(mark)

    step("Tab", r"^List with 200 items")
    # Up to the folder that holds both, where Thousands is the last entry.
    step("BackSpace", r".")
    step("End", r"^Thousands")
    step("Return", r"^Take 00001", timeout=30)
    step("shift+Tab", r"^Grid push button")
    said = within("Tab", r"^Take 00001", 5)
    j.check(said[0] == "list.", f"Tab into the list of 10,000: {said!r}")
    within("End", r"^Take 10000", 20)
    within("Up", r"^Take 09999", 5)
    within("KP_Enter", r"^9999 of 10000\.", 5)
    print(f"journey: the long folder's steps took {time.monotonic() - long_folder_started:.1f} s")
