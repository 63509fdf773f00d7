"""Tap a song whose ID3 tag holds forty thousand user-text frames, twice, after a plain song played:
the window answers all the while (an MPRIS property read, which the window's thread serves, comes back within a second
throughout the 15 s after each tap), and the song plays."""

import struct
import time

from journeylib import Journey, JourneyFailure


def crowded_tag(title, notes):
    """An ID3v2.3 tag of the title and `notes` user-text frames of distinct descriptions, made by hand
    (a tag library takes long to write so many)."""
    def frame(frame_id, body):
        return frame_id + struct.pack(">I", len(body)) + b"\0\0" + body

    frames = [frame(b"TIT2", b"\0" + title.encode("latin-1"))]
    frames += [frame(b"TXXX", b"\0note %d\0%d" % (i, i)) for i in range(notes)]
    body = b"".join(frames)
    size = len(body)
    return b"ID3\x03\x00\x00" + bytes((size >> 21 & 0x7F, size >> 14 & 0x7F, size >> 7 & 0x7F, size & 0x7F)) + body


with Journey() as j:
    music = j.home / "Music"
    music.mkdir(parents=True, exist_ok=True)
    song = music / "Crowded.mp3"
    j.ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=60", "-id3v2_version", "0", "-c:a", "libmp3lame",
             "-b:a", "96k", music / "plain.mp3")
    song.write_bytes(crowded_tag("Crowded", 40000) + (music / "plain.mp3").read_bytes())
    (music / "plain.mp3").unlink()
    j.make_song(music / "Warm Up.mp3", seconds=5, title="Warm Up")
    j.start_tarnik()
    j.click(j.find("Files", role="page tab"))
    j.click(j.find("Music"))
    # A plain song first: the media framework's first start, on the first play of a session, is
    # not what this journey measures.
    j.click(j.find("Warm Up"))
    j.wait_for(lambda: j.mpris("PlaybackStatus") == "Playing", 15, "MPRIS to say Playing for the plain song")
    # Where the row is: once the song plays, the mini player shows its title too.
    row = j.centre(j.find("Crowded"))

    for tap in (1, 2):
        j.click(row)
        started = time.monotonic()
        slowest = 0.0
        playing = False
        while time.monotonic() - started < 15:
            asked = time.monotonic()
            try:
                status = j.mpris("PlaybackStatus")
            except Exception as error:  # a window that does not answer times the read out
                raise JourneyFailure(f"tap {tap}: the window did not answer an MPRIS read ({error})")
            answered = time.monotonic() - asked
            slowest = max(slowest, answered)
            j.check(answered < 1.0, f"tap {tap}: an MPRIS read took {answered:.1f} s "
                                    f"{asked - started:.1f} s after the tap")
            playing = playing or status == "Playing"
            time.sleep(0.1)  # the probe's pace, not a wait for the app
        j.check(playing, f"tap {tap}: the song never played")
        print(f"tap {tap}: the slowest MPRIS read took {slowest * 1000:.0f} ms")
