"""A short video plays to its end in the full player; a click on its picture opens the video screen,
and one click on Play, made without the pointer resting over it first (as a touch would), plays it
again with its sound. Three times over; Escape closes the video screen each time."""

from journeylib import Journey

with Journey(timeout=120) as j:
    j.ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
             "sine=frequency=500:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
             j.home / "Clip.mp4")
    j.start_tarnik()
    j.play_from_files("Clip")
    art = j.find("Artwork", role="filler")
    x, y, w, h = j.extents(art)
    j.click((x + w + 120, y + h // 2))
    j.find("Close", role="push button")
    for n in range(3):
        j.wait_for(lambda: j.mpris("PlaybackStatus") == "Paused", 15, "the video to end")
        j.click(j.find("Video"))
        full_screen = j.find("Full screen", role="push button")
        bar = j.settled(full_screen)[1]
        button = next(b for b in j.find_all(role="push button", match=lambda n: n.name in ("Pause", "Play"))
                      if abs(j.centre(b)[1] - bar) < 10)
        # Straight there and pressed at once: no hover first.
        cx, cy = j.centre(button)
        j._xdotool("mousemove", cx, cy, "click", "1")
        j._pointer = (cx, cy)
        j.wait_for(lambda: j.mpris("PlaybackStatus") == "Playing", 5, f"Play to play the ended video ({n})")
        j.wait_for(lambda: j.record(0.4).rms() > 0.02, 5, f"sound ({n})")
        j.key("Escape")
        j.gone("Full screen", role="push button")
