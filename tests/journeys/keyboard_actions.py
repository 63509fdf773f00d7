"""A song's actions reached with the keyboard alone, no pointer at all. In a folder opened with
Return, the Menu key on the song's row opens its share sheet; Import to Music (Space on the
button) opens the import editor, whose Trim Audio row opens the trimmer. Escape closes the
trimmer, then the editor, and each time the keyboard is back where it stood: on the Trim Audio
row, then on the song's row. Shift+F10 opens the sheet again; its Preview shows the song and
Escape brings the keyboard back to the row. Then Edit (rows that cannot be chosen read as such),
Done, and Grid and List from the button Shift+Tab reaches above the listing: after each the rows
are read in the order shown, top to bottom."""

from journeylib import Journey

with Journey() as j:
    import pyatspi  # after the journey has put the accessibility bus up

    work = j.home / "Work"
    (work / "Inner").mkdir(parents=True)
    for name in ("Alpha", "Beta", "Gamma"):
        (work / f"{name} notes.txt").write_text("notes\n")
    j.make_song(work / "Tune.mp3", seconds=20, title="Tune")
    j.start_tarnik()
    j.focus_window()

    def focused():
        """The control the keyboard stands on, as `role 'name'`, or None."""
        node = j.focused()
        return f"{node.getRoleName()} {node.name!r}" if node else None

    def on(what, why):
        j.wait_for(lambda: focused() == what, 10, f"the keyboard on {what} ({why}; it is on {focused()})")

    def tab_to(what, limit=20):
        """Presses Tab until the keyboard stands on `what`."""
        walked = []
        for _ in range(limit):
            if focused() == what:
                return
            j.key("Tab")
            j.wait_for(lambda: focused() is not None, 5, "a focused control after Tab")
            walked.append(focused())
        j.check(focused() == what, f"Tab never reached {what} (walked {walked})")

    def walk_to(row):
        for _ in range(12):
            if focused() == f"list item {row!r}":
                return
            j.key("Down")
            j.wait_for(lambda: focused() is not None, 5, "Down to move the highlight")
        on(f"list item {row!r}", "walked there with Down")

    j.key("Right")
    j.find("Work", role="list item")
    tab_to("list item 'Work'")
    j.key("Return")
    j.find("Tune", role="list item")
    walk_to("Tune")
    song_row = "list item 'Tune'"

    # The Menu key opens the row's sheet, which takes the keyboard.
    j.key("Menu")
    j.find("Import to Music", role="push button")
    tab_to("push button 'Import to Music'")
    j.key("space")
    j.find("Trim Audio, 0:00 - 0:20", role="list item", timeout=20)
    j.wait_for(lambda: focused() is not None and focused() != song_row, 10,
               "the import editor to take the keyboard")
    tab_to("list item 'Artwork'")
    walk_to("Trim Audio, 0:00 - 0:20")
    editor_row = focused()
    j.key("Return")
    j.find("Start", role="text", timeout=10)
    j.wait_for(lambda: focused() not in (None, editor_row), 10, "the trimmer to take the keyboard")
    j.key("Escape")
    j.gone("Start", role="text")
    on(editor_row, "the trimmer closed")
    j.key("Escape")
    j.gone("Trim Audio, 0:00 - 0:20", role="list item")
    on(song_row, "the import editor closed")

    # Shift+F10 does the same; the preview shows the song and gives the keyboard back.
    j.key("shift+F10")
    j.find("Preview", role="push button")
    tab_to("push button 'Preview'")
    j.key("space")
    j.gone("Import to Music", role="push button")
    j.wait_for(lambda: focused() not in (None, song_row, "push button 'Preview'"), 10,
               "the preview to take the keyboard")
    j.key("Escape")
    on(song_row, "the preview closed")

    def rows():
        """The rows shown, as screen readers read them: (name, top) in the list's child order."""
        items = j.find_all(role="list item")
        j.check(items, "no rows shown")
        listing = items[0].parent
        found = []
        for i in range(listing.childCount):
            node = listing.getChildAtIndex(i)
            if node is not None and node.getRoleName() == "list item" and j.showing(node):
                found.append((node.name, j.extents(node)[1], j.extents(node)[0]))
        return found

    def read_in_order(why):
        def in_order():
            found = rows()
            return found if len(found) >= 5 and found == sorted(found, key=lambda r: (r[1], r[2])) else None

        j.wait_for(in_order, 10, f"the rows to be read in the order shown ({why}): {rows()}")

    read_in_order("as the folder opened")

    # Edit: only the song can be chosen; the others are drawn dimmed and read as such.
    tab_to("push button 'Edit'")
    j.key("space")
    j.find("Done", role="push button")

    def states(name):
        node = j.find(name, role="list item")
        s = node.getState()
        return s.contains(pyatspi.STATE_SELECTABLE), s.contains(pyatspi.STATE_ENABLED)

    j.wait_for(lambda: states("Alpha notes") == (False, False), 5,
               f"a dimmed row to read neither selectable nor enabled ({states('Alpha notes')})")
    j.check(states("Inner") == (False, False), f"a folder in Edit reads {states('Inner')}")
    j.check(states("Tune") == (True, True), f"the song in Edit reads {states('Tune')}")
    on("push button 'Done'", "Edit became Done")
    j.key("space")
    j.find("Edit", role="push button")
    j.wait_for(lambda: states("Alpha notes") == (True, True), 5, "rows to read selectable again after Done")
    read_in_order("after Edit and Done")

    # The Grid button is reached by the keyboard just before the listing, and comes into view.
    tab_to("list item 'Alpha notes'")
    j.key("shift+Tab")
    on("push button 'Grid'", "Shift+Tab from the listing")
    grid = j.find("Grid", role="push button")
    done = j.find("Edit", role="push button")
    j.wait_for(lambda: j.extents(grid)[1] > j.extents(done)[1] + j.extents(done)[3], 5,
               f"the Grid button to come into view below the bar ({j.extents(grid)})")
    j.key("space")
    j.find("List", role="push button")
    j.key("space")
    j.find("Grid", role="push button")
    read_in_order("after Grid and List")
