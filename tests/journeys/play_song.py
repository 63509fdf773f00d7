"""Open a folder in the browser and tap a song: it plays (MPRIS says so, the sink carries sound),
the mini player shows it, and its Pause button silences it. A WMA song, which the media framework
has no demuxer for, plays as well, and the song tapped after it plays with sound too."""

from journeylib import Journey

with Journey() as j:
    j.make_song(j.home / "Music" / "Northern Road.mp3", seconds=60, title="Northern Road", artist="Mira Vale")
    j.make_song(j.home / "Music" / "Quiet Harbour.mp3", seconds=60, frequency=523, title="Quiet Harbour")
    j.ffmpeg("-f", "lavfi", "-i", "sine=frequency=330:duration=60", "-metadata", "title=Western Shore",
             "-c:a", "wmav2", j.home / "Music" / "Western Shore.wma")
    j.ffmpeg("-f", "lavfi", "-i", "sine=frequency=660:duration=60", "-metadata", "title=Eastern Bay",
             "-c:a", "libvorbis", j.home / "Music" / "Eastern Bay.ogg")
    j.start_tarnik()
    # The window carries the app's icon for task bars and switchers: its dark tile, large enough to scale from.
    icons = j.window_icons()
    j.check(any(w >= 64 and h >= 64 for w, h, _ in icons), f"no window icon of 64 px or more ({[(w, h) for w, h, _ in icons]})")
    width, height, pixels = max(icons, key=lambda icon: icon[0])
    centre = pixels[(height // 8) * width + width // 2]
    j.check(centre >> 24 == 0xFF and (centre & 0xFFFFFF) == 0x222528, f"the icon's tile is not the app's ({centre:#010x})")

    j.click(j.find("Files", role="page tab"))
    j.click(j.find("Music"))
    j.click(j.find("Northern Road"))

    j.wait_for(lambda: j.mpris("PlaybackStatus") == "Playing", 15, "MPRIS to say Playing")
    # The tags are read off the GUI thread and follow the start of playback within moments.
    j.wait_for(lambda: j.mpris("Metadata").get("xesam:title") == "Northern Road", 5, "MPRIS to name the song tapped")
    # The player starts a moment after it reports playing; the sound is what counts.
    j.wait_for(lambda: j.record(0.5).rms() > 0.05, 10, "sound on the null sink")

    # The mini player shows the song; its Pause button stops the sound.
    pause = j.find("Pause", role="push button")
    j.click(pause)
    j.wait_for(lambda: j.mpris("PlaybackStatus") == "Paused", 10, "MPRIS to say Paused")
    j.wait_for(lambda: j.record(0.5).rms() < 0.005, 10, "silence on the null sink")
    j.find("Play", role="push button")

    # A WMA song plays with sound, and the media controls name it (by its title once its tags are
    # read, or by its file's name without the extension when they come late) as they say it plays.
    for title, file in (("Western Shore", "Western Shore.wma"), ("Eastern Bay", "Eastern Bay.ogg")):
        j.click(j.find(title))
        j.wait_for(lambda: j.mpris("PlaybackStatus") == "Playing", 15, f"MPRIS to say Playing for {title}")
        named = j.mpris("Metadata").get("xesam:title")
        j.check(named in (title, file), f"MPRIS said Playing while it named {named!r}, not {title!r}")
        j.wait_for(lambda: j.mpris("Metadata").get("xesam:title") == title, 5, f"MPRIS to name {title}")
        j.wait_for(lambda: j.record(0.5).rms() > 0.05, 10, f"sound on the null sink from {title}")
        j.click(j.find("Pause", role="push button"))
        j.wait_for(lambda: j.mpris("PlaybackStatus") == "Paused", 10, "MPRIS to say Paused")
