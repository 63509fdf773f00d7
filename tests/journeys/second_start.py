"""Starting Tarnik again brings the running window up, as desktop applications do: a second
`tarnik` while the window is minimised hands its arguments over, ends at once with status 0, and
the window comes back out of the minimised state, on top and active (the window manager's
_NET_ACTIVE_WINDOW names it). A second `tarnik FILE` opens the import editor in that window, in
front of the user, and also while the full player is open: Cancel there brings back the tab bar
and the mini player, which answer. This journey runs with a small window manager of its own
(window_manager.py)."""

from journeylib import Journey

with Journey() as j:
    song = j.home / "Northern Road.mp3"
    j.make_song(song, seconds=60, title="Northern Road")
    j.start_window_manager()
    j.start_tarnik()
    window = j.wait_for(lambda: (j.tarnik_windows() or [None])[-1], 10, "Tarnik's window on screen")
    j.wait_for(lambda: j.active_window() == window, 10, "the new window to be the active one")

    def minimise():
        j._xdotool("windowminimize", window)
        j.wait_for(lambda: window not in j.tarnik_windows(), 10, "the window to leave the screen, minimised")
        j.check(j.active_window() != window, "a minimised window is no longer the active one")

    # Minimised, then started again without arguments: the window comes back, active.
    minimise()
    status, output = j.run_tarnik()
    j.check(status == 0, f"the second start ended with status {status}: {output}")
    j.wait_for(lambda: window in j.tarnik_windows() and j.active_window() == window, 10,
               "the window back on screen and active after the second start")
    j.check(j.tarnik_running(), "the first instance still runs")
    j.check(j.tarnik_windows() == [window], f"one window, no second instance: {j.tarnik_windows()}")

    # Minimised again, then started with a file: the file's editor shows in the window brought up.
    minimise()
    status, output = j.run_tarnik(song)
    j.check(status == 0, f"the start with a file ended with status {status}: {output}")
    j.wait_for(lambda: window in j.tarnik_windows() and j.active_window() == window, 10,
               "the window back on screen and active after the start with a file")
    j.find("Trim Audio", role="label", timeout=20)
    j.click(j.find("Cancel", role="push button"))
    j.gone("Trim Audio", role="label")

    # Playing a song, with the full player open: a start with a file closes the player for the
    # editor, and Cancel there leaves the tabs and the mini player on screen and answering.
    j.play_from_files("Northern Road")

    def full_player_open():
        close = j.find_all("Close", role="push button")
        return bool(close) and 0 <= j.extents(close[0])[1] - j.extents(j._tarnik_window())[1] < 100

    def open_full_player():
        x, y, w, h = j.extents(j.find("Artwork", role="filler"))
        j.click((x + w + 120, y + h // 2))
        j.wait_for(full_player_open, 10, "a click on the mini player to open the full player")

    open_full_player()
    status, output = j.run_tarnik(song)
    j.check(status == 0, f"the start with a file over the full player ended with status {status}: {output}")
    j.find("Trim Audio", role="label", timeout=20)
    j.click(j.find("Cancel", role="push button"))
    j.gone("Trim Audio", role="label")
    j.wait_for(lambda: j.find_all("Home", role="page tab") and j.find_all("Artwork", role="filler"), 10,
               "the tab bar and the mini player back after Cancel in the editor")
    j.click(j.find("Home", role="page tab"))
    j.wait_for(lambda: not j.find_all("Northern Road", role="list item"), 10, "the Home tab to answer")
    j.click(j.find("Files", role="page tab"))
    j.find("Northern Road", role="list item")
    open_full_player()
    j.check(j.mpris("PlaybackStatus") == "Playing", "the song stopped on the way")
