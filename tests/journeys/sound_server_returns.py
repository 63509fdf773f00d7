"""A song plays when the sound server dies (killed, as a crash would end it) and a few moments later
comes back: the player either plays on with sound or shows Play while MPRIS stops saying Playing,
and a song clicked afterwards is heard, without restarting the app. Three rounds. Only the
journey's own sound server is ended: the one in its own runtime folder, by its pid."""

import os
import signal
import subprocess
from pathlib import Path

from journeylib import Journey

runtime = Path(os.environ["PULSE_RUNTIME_PATH"])


def is_gone(pid):
    # A killed daemon stays a zombie until the shell that started it reaps it.
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(") ")[1].startswith("Z")
    except (FileNotFoundError, IndexError):
        return True


def server_answers():
    return subprocess.run(["pactl", "info"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


with Journey() as j:
    music = j.home / "Music"
    j.make_song(music / "Northern Road.mp3", seconds=120, title="Northern Road")
    j.make_song(music / "Quiet Harbour.mp3", seconds=120, frequency=523, title="Quiet Harbour")
    j.start_tarnik()
    j.click(j.find("Files", role="page tab"))
    j.click(j.find("Music"))
    j.click(j.find("Northern Road"))
    j.wait_for(lambda: j.mpris("PlaybackStatus") == "Playing", 15, "MPRIS to say Playing")
    j.wait_for(lambda: j.record(0.5).rms() > 0.05, 10, "sound on the null sink")

    # The daemon run-journey started, named by the pid file in the journey's own runtime folder.
    pid = int((runtime / "pid").read_text().split()[0])
    j.check(b"pulseaudio" in Path(f"/proc/{pid}/cmdline").read_bytes(), f"pid {pid} is no sound server")
    again = None
    for round, title in enumerate(("Quiet Harbour", "Northern Road", "Quiet Harbour")):
        j.log(f"round {round}: the sound server dies")
        if again is None:
            os.kill(pid, signal.SIGKILL)
            j.wait_for(lambda: is_gone(pid), 10, "the sound server to end")
        else:
            again.kill()
            again.wait()
        # The killed daemon's pid file is left behind, naming a zombie: the new one keeps none.
        again = j._spawn(f"pulseaudio-{round}", [
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n", "--use-pid-file=no",
            f"--load=module-native-protocol-unix socket={runtime}/native auth-anonymous=1",
            "--load=module-null-sink sink_name=null", "--load=module-always-sink"])
        j.wait_for(server_answers, 10, "the sound server to come back")
        subprocess.run(["pactl", "set-default-sink", "null"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def honest():
            if j.mpris("PlaybackStatus") == "Playing":
                return j.record(0.3).rms() > 0.05
            # Paused: the player shows Play, or the alert over it (an alert, named by its title,
            # which alone is on screen while it shows) says why first.
            return bool(j.find_all("Play", role="push button") or j.find_all("No Sound Output", role="alert"))

        j.wait_for(honest, 5, "sound again, or the player showing Play while MPRIS does not say Playing")
        # What the app said of it is answered as a person would; the player under it shows Play.
        if j.find_all("OK", role="push button"):
            j.key("Return")
            j.gone("OK", role="push button")
            if j.mpris("PlaybackStatus") != "Playing":
                j.find("Play", role="push button")

        j.click(j.find(title))
        j.wait_for(lambda: j.mpris("PlaybackStatus") == "Playing", 15, f"MPRIS to say Playing for {title}")
        j.wait_for(lambda: j.mpris("Metadata").get("xesam:title") == title, 5, f"MPRIS to name {title}")
        j.wait_for(lambda: j.record(0.5).rms() > 0.05, 10, f"sound from {title} after the server came back")
    j.click(j.find("Pause", role="push button"))
    j.wait_for(lambda: j.mpris("PlaybackStatus") == "Paused", 10, "MPRIS to say Paused")
