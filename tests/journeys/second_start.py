"""Starting Tarnik again brings the running window up, as desktop applications do: a second
`tarnik` while the window is minimised hands its arguments over, ends at once with status 0, and
the window comes back out of the minimised state, on top and active (the window manager's
_NET_ACTIVE_WINDOW names it). A second `tarnik FILE` opens the import editor in that window, in
front of the user. This journey runs with a small window manager of its own (window_manager.py)."""

from journeylib import Journey

with Journey() as j:
    song = j.home / "Northern Road.mp3"
    j.make_song(song, seconds=8, title="Northern Road")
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
