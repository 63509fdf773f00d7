"""A video played and paused leaves the mini player up; then, in a folder of pictures, a picture is
opened and closed, and another one is tapped the moment the viewer has gone, as a person going
through their photos does. Eight rounds: every tap opens its picture."""

from journeylib import Journey

ROUNDS = 8

with Journey() as j:
    j.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=60", "-c:v", "libx264",
             "-pix_fmt", "yuv420p", j.home / "Clip.mp4")
    for n in range(1, 6):
        j.make_picture(j.home / "Photos" / f"Photo {n}.png")
    j.start_tarnik()
    j.play_from_files("Clip")
    j.click(j.find("Pause", role="push button"))
    j.wait_for(lambda: j.mpris("PlaybackStatus") == "Paused", 10, "the video to pause")
    j.find("Artwork", role="filler")

    j.click(j.find("Photos", role="list item"))

    def photo(n):
        return j.find(match=lambda node: node.name.startswith(f"Photo {n}") and node.getRoleName() == "list item")

    def viewer_open():
        return bool(j.find_all("Close", role="push button"))

    first = photo(1)
    j.click(first)
    j.wait_for(viewer_open, 10, "the first picture to open")
    j.click(j.find("Close", role="push button"))
    j.wait_for(lambda: not viewer_open(), 10, "the viewer to close")

    for n in range(ROUNDS):
        opened, tapped = (1, 3) if n % 2 == 0 else (3, 1)
        target = j.centre(j.settled(photo(tapped)))
        j.click(photo(opened))
        j.wait_for(viewer_open, 10, f"Photo {opened} to open ({n})")
        j.click(j.find("Close", role="push button"))
        j.wait_for(lambda: not viewer_open(), 10, f"the viewer of Photo {opened} to close ({n})")
        # At once, where the row is: no waiting for the screen to settle first.
        j._xdotool(*j._move_to(*target), "click", "1")
        j.wait_for(viewer_open, 5, f"a tap on Photo {tapped} as the viewer went to open it ({n})")
        j.click(j.find("Close", role="push button"))
        j.wait_for(lambda: not viewer_open(), 10, f"the viewer of Photo {tapped} to close ({n})")
