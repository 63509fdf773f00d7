"""A process of the user's own that connects to the running Tarnik's single-instance socket without
pause (each connection dropped after 2 s, then made again), both at the usual limit of 1,024
descriptors: the app stays up and answers, and later starts, bare or with a file, still get
through while the flood goes on; the file's editor shows."""

import os
import resource
import time
from pathlib import Path

from journeylib import Journey

# The flooding peer: as many connections as its descriptors allow, each closed 2 s after it was
# made and made again at once; every few seconds it says how many it holds.
FLOOD = r"""
import errno, socket, sys, time
path, seconds = sys.argv[1], float(sys.argv[2])
held = []  # (socket, opened)
start = last = time.monotonic()
while time.monotonic() - start < seconds:
    now = time.monotonic()
    kept = []
    for s, opened in held:
        if now - opened >= 2.0:
            s.close()
        else:
            kept.append((s, opened))
    held = kept
    while True:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        except OSError:
            break
        s.setblocking(False)
        if s.connect_ex(path) != 0:
            s.close()
            break
        held.append((s, time.monotonic()))
    if now - last >= 1.0:
        print(f"holding {len(held)}", flush=True)
        last = now
    time.sleep(0.001)
"""

with Journey() as j:
    song = j.home / "Flood Song.mp3"
    j.make_song(song, seconds=8, title="Flood Song")
    # The app and the peer started from here get the usual soft limit.
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (1024, hard))
    j.start_tarnik()

    runtime = Path(os.environ["XDG_RUNTIME_DIR"]) / "tarnik.socket"
    fallback = Path(os.environ["XDG_CACHE_HOME"]) / "tarnik" / "instance" / "tarnik.socket"
    socket_path = j.wait_for(lambda: next((p for p in (runtime, fallback) if p.is_socket()), None), 10,
                             "the single-instance socket")
    j._spawn("flooder", ["/usr/bin/python3", "-u", "-c", FLOOD, str(socket_path), "40"])
    log = j.output / "flooder.log"
    j.wait_for(lambda: any(int(line.split()[1]) > 900 for line in log.read_text().splitlines()), 20,
               "the flood to hold more than 900 connections")
    # Two cycles of the flood's connections.
    time.sleep(4.5)
    j.check(j.tarnik_running(), "the app still runs after the flood's first cycles")

    status, output = j.run_tarnik()
    j.check(status == 0, f"a bare second start during the flood ended with status {status}: {output}")
    status, output = j.run_tarnik(song)
    j.check(status == 0, f"a second start with a file during the flood ended with status {status}: {output}")
    # The copy into the inbox, its probe and the editor all need descriptors of their own.
    j.find("Trim Audio", role="label", timeout=30)
    time.sleep(2.5)
    j.check(j.tarnik_running(), "the app still runs with the editor open during the flood")
    j.check(len(j.tarnik_windows()) == 1, f"one window, no second instance: {j.tarnik_windows()}")
