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
    time_label = j.find("0:00", role="label")
    row = j.centre(time_label)[1]
    # The preview's own Play, beside its time (the full player's Play shows behind it).
    play = j.wait_for(lambda: next((b for b in j.find_all("Play", role="push button")
                                    if abs(j.centre(b)[1] - row) < 20), None), 5, "the preview's Play")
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
    pitch = heard.frequency(onset + 0.1, onset + 0.6)
    j.check(abs(pitch - 300) < 40, f"the preview to start at 0:00 (heard {pitch:.0f} Hz, 300 Hz is the first second)")
    j.wait_for(lambda: j.find_all(role="label", match=lambda n: n.name in ("0:02", "0:03", "0:04")), 5,
               "the preview's time to say where it stands")
