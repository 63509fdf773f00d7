"""End through a long folder with a screen reader's questions asked meanwhile (run by
bench/long-folder): the app starts on a home holding one folder of TARNIK_LONG_FOLDER_ENTRIES
entries (100,000 by default), which is opened from the keyboard; then End is pressed, and until the
last entry is focused the loop asks the list what Orca 43 asks whenever the focus moves in or into
a list: the list's length, as Orca counts it (the role of each of the list's children, when the
list is a list), and the focused row below the list (each descendant's state, depth first, until
the focused one). Each round of questions is timed, as one answer a person waits for. Prints one
line: `long-folder END_TO_LAST_MS LONGEST_ANSWER_MS ROUNDS`; a round given up after 120 s counts
as 120 s."""

import os
import shutil
import sys
import time

from journeylib import Journey, JourneyFailure

entries = int(os.environ.get("TARNIK_LONG_FOLDER_ENTRIES", "100000"))
GIVE_UP = 120.0

with Journey(timeout=1800) as j:
    import pyatspi

    folder = j.home / "Many"
    one = j.make_song(folder / "Entry 000001.mp3", seconds=1)
    source = one
    for n in range(2, entries + 1):
        # Links to one song, a new copy every 50,000 (a file system's limit of links to a file).
        if n % 50000 == 0:
            source = folder / f"Entry {n:06}.mp3"
            shutil.copyfile(one, source)
        else:
            os.link(source, folder / f"Entry {n:06}.mp3")
    last = f"Entry {entries:06}"
    j.start_tarnik()
    j.focus_window()
    # The focus as a screen reader learns of it: from the app's events (walking the tree for it
    # would ask each of the folder's entries).
    from gi.repository import GLib

    focus = []

    def focused_event(event):
        if event.detail1:
            focus.append(event.source)

    pyatspi.Registry.registerEventListener(focused_event, "object:state-changed:focused")

    def focused_now(what, timeout=120):
        def pump():
            while GLib.MainContext.default().iteration(False):
                pass
            try:
                return focus and what(focus[-1])
            except Exception:  # noqa: BLE001 - an object gone meanwhile
                return False
        j.wait_for(pump, timeout, "the focus")
        return focus[-1]

    # From the keyboard, as a person with a screen reader goes: into the guide, back to the tab
    # bar, Files, into its list, and Return on the folder; the keyboard then stands on its first
    # entry.
    j.key("Tab")
    focused_now(lambda node: True)
    j.key("shift+Tab")
    focused_now(lambda node: node.getRoleName() == "page tab")
    j.key("Right")
    focused_now(lambda node: node.name == "Files")
    j.find("Many", role="list item")
    for _ in range(4):
        j.key("Tab")
        try:
            focused_now(lambda node: node.name == "Many", timeout=5)
            break
        except JourneyFailure:
            pass  # another control first (a button of the bar)
    j.key("Return")
    first = focused_now(lambda node: node.name == "Entry 000001", timeout=900)
    list_node = first.parent
    while list_node is not None and list_node.getRole() != pyatspi.ROLE_LIST:
        list_node = list_node.parent
    j.check(list_node is not None, "the entries' list in the accessibility tree")

    class GaveUp(Exception):
        pass

    def count_as_orca(node, deadline):
        """Orca's "List with N items": the role of every child of a list."""
        if node.getRole() not in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX):
            return None
        count = 0
        for i in range(node.childCount):
            if time.monotonic() > deadline:
                raise GaveUp
            child = node.getChildAtIndex(i)
            count += child is not None and child.getRole() == pyatspi.ROLE_LIST_ITEM
        return count

    def focused_below(node, deadline):
        """Orca's focused item of a list: depth first below it, the first whose state is focused."""
        for i in range(node.childCount):
            if time.monotonic() > deadline:
                raise GaveUp
            child = node.getChildAtIndex(i)
            if child is None:
                continue
            if child.getState().contains(pyatspi.STATE_FOCUSED):
                return child
            found = focused_below(child, deadline)
            if found is not None:
                return found
        return None

    j.key("End")
    pressed = time.monotonic()
    longest = 0.0
    rounds = 0
    reached = None
    while reached is None and time.monotonic() - pressed < 1200:
        asked = time.monotonic()
        try:
            count_as_orca(list_node, asked + GIVE_UP)
            focused_below(list_node, asked + GIVE_UP)
        except GaveUp:
            pass
        except JourneyFailure:
            raise  # the journey's own time is up, or it was stopped
        except Exception:  # noqa: BLE001 - a row that went while it was read
            continue
        answered = time.monotonic()
        longest = max(longest, min(answered - asked, GIVE_UP))
        rounds += 1
        # Not one of the questions timed: whether the app said that the last entry took the focus.
        while GLib.MainContext.default().iteration(False):
            pass
        try:
            if focus and focus[-1].name == last:
                reached = time.monotonic() - pressed
        except Exception:  # noqa: BLE001 - an object gone meanwhile
            pass
    if reached is None:
        print("long-folder: the last entry was never focused", file=sys.stderr)
        sys.exit(1)
    print(f"long-folder {reached * 1000:.0f} {longest * 1000:.0f} {rounds}")
