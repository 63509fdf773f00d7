"""A song played, its full player's Share, Preview, then Play after a while spent looking: the
preview is heard at once, from the song's beginning, and its time says where it stands. The song's
pitch rises by 100 Hz each second, so the pitch heard tells which second of it plays."""

import time

from journeylib import Journey

with Journey() as j:
    song = j.home / "Rising.mp3"
    j.ffmpeg("-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300+100*floor(t))*t):s=44100:d=30",
             "-metadata", "title=Rising", "-c:a", "libmp3lame", "-b:a", "128k", song)
    j.start_tarnik()
    j.play_from_files("Rising")

    x, y, w, h = j.extents(j.find("Artwork", role="filler"))
    start = (x + w + 120, y + h // 2)
    j.drag(start, (start[0], start[1] - 400), 0.5)
    j.click(j.find("Pause", role="push button"))
    j.wait_for(lambda: j.mpris("PlaybackStatus") == "Paused", 10, "the full player to pause")

    j.click(j.find("Share", role="push button"))
    j.click(j.find("Preview", role="push button"))
    # The preview's own Play, beside its time "0:00" (the full player's Play and, once it has stood
    # at the start, its time show behind it).
    def preview_play():
        labels = j.find_all("0:00", role="label")
        return next((b for b in j.find_all("Play", role="push button")
                     if any(abs(j.centre(b)[1] - j.centre(label)[1]) < 20 for label in labels)), None)
    play = j.wait_for(preview_play, 10, "the preview's Play beside its time")
    row = j.centre(play)[1]
    # The person looks at the preview a while before pressing Play.
    time.sleep(5)

    recorder = j.start_recording()
    j.click(play)
    j.wait_for(lambda: any(abs(j.centre(b)[1] - row) < 20 for b in j.find_all("Pause", role="push button")),
               5, "the preview's button to say Pause")
    j.wait_for(lambda: recorder.peek().seconds > 3.0, 10, "three seconds of recording")
    heard = recorder.stop()
    onset = heard.onset()
    j.check(onset is not None and onset < 1.0, f"the preview to sound within a second of Play (onset {onset})")
    # The first sound heard is the file's own start, not a blip of something else before it.
    blips = [f for f in (heard.frequency(onset + k * 0.02, onset + (k + 1) * 0.02) for k in range(10))
             if f and abs(f - 300) > 60]
    j.check(not blips, f"the preview began with another sound ({', '.join(f'{f:.0f} Hz' for f in blips)})")
    pitch = heard.frequency(onset + 0.1, onset + 0.6)
    j.check(abs(pitch - 300) < 40, f"the preview to start at 0:00 (heard {pitch:.0f} Hz, 300 Hz is the first second)")
    j.wait_for(lambda: j.find_all(role="label", match=lambda n: n.name in ("0:02", "0:03", "0:04")), 5,
               "the preview's time to say where it stands")
