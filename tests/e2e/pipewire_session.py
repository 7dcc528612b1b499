"""A private PipeWire, for end-to-end tests of the game's sound on a sound server.

PipeWireSession starts PipeWire and its session manager WirePlumber (on a D-Bus session bus of
its own) in a runtime directory of its own, with one sink that plays to nowhere, at the
mixer's own rate so that nothing is resampled, and records that sink's monitor from the
start. No pulse server runs: a program has to take PipeWire itself. What it played is the
recording's sound frames: PipeWire fills every moment a program held by the test (or late on
a busy machine) gives it nothing with frames of silence, which sound_frames() leaves out.

Needs Debian's pipewire, pipewire-bin, libspa-0.2-modules, wireplumber and dbus-daemon.
"""

import json
import os
import shutil
import subprocess

import numpy

from xsession import AUDIO_CHANNELS, AUDIO_RATE, _die_with_parent, end_process, poll

SINK = "bubbletide-sink"
# The header pw-record writes before the frames of a WAV file of 16-bit PCM.
WAV_HEADER_BYTES = 44


class PipeWireSession:
    """As a context manager: `with PipeWireSession(workdir) as pipewire: ...`."""

    def __init__(self, workdir, timeout=20.0):
        self.dir = os.path.join(workdir, "pipewire")
        self.runtime_dir = os.path.join(self.dir, "runtime")
        self.recording = os.path.join(self.dir, "sink.wav")
        self.timeout = timeout
        self._processes = []

    def __enter__(self):
        os.makedirs(self.runtime_dir, 0o700)
        try:
            self._start()
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, *exc):
        self._stop()
        return False

    def _environment(self):
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("PIPEWIRE_", "PULSE_", "DBUS_"))}
        env.update(XDG_RUNTIME_DIR=self.runtime_dir, XDG_STATE_HOME=self.dir,
                   XDG_CONFIG_HOME=self.dir, HOME=self.dir,
                   DBUS_SESSION_BUS_ADDRESS=f"unix:path={self._bus()}")
        return env

    def _bus(self):
        return os.path.join(self.dir, "bus")

    def _spawn(self, name, argv):
        with open(os.path.join(self.dir, f"{name}.log"), "wb") as log:
            process = subprocess.Popen(argv, env=self._environment(), stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=log, preexec_fn=_die_with_parent)
        self._processes.append(process)
        return process

    def _run(self, *argv):
        return subprocess.run(argv, env=self._environment(), check=True, timeout=self.timeout,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout

    def _ports(self, direction):
        return self._run("pw-link", direction).split()

    def _start(self):
        # The graph runs at the mixer's rate from the start, and the sink is there from the
        # start: PipeWire's own configuration, with this one added (pipewire.conf.d).
        config = os.path.join(self.dir, "pipewire", "pipewire.conf.d")
        os.makedirs(config)
        with open(os.path.join(config, "bubbletide.conf"), "w") as conf:
            conf.write(
                f"context.properties = {{ default.clock.rate = {AUDIO_RATE} "
                f"default.clock.allowed-rates = [ {AUDIO_RATE} ] }}\n"
                "context.objects = [ { factory = adapter args = { "
                f"factory.name = support.null-audio-sink node.name = {SINK} "
                "media.class = Audio/Sink audio.position = [ FL FR ] object.linger = true } } ]\n")
        # A bus of the session's own, ended with it (dbus-run-session would leave its bus
        # behind when it is stopped).
        self._spawn("dbus", ["dbus-daemon", "--session", "--nofork",
                             f"--address=unix:path={self._bus()}"])
        poll(lambda: os.path.exists(self._bus()), self.timeout, "the D-Bus session bus")
        self._spawn("pipewire", ["pipewire"])
        poll(lambda: os.path.exists(os.path.join(self.runtime_dir, "pipewire-0")), self.timeout,
             "PipeWire's socket")
        # WirePlumber's devices and its policy, each alone: its full set-up also watches
        # Bluetooth through logind, and without logind (a bare root) it gives up altogether.
        for part in ("main", "policy"):
            self._spawn(f"wireplumber-{part}", ["wireplumber", "-c", f"{part}.conf"])
        poll(lambda: f"{SINK}:monitor_FL" in self._ports("-o"), self.timeout,
             "the sink's ports (WirePlumber sets them up)")
        self._spawn("pw-record", ["pw-record", "--target", SINK, "--rate", str(AUDIO_RATE),
                                  "--channels", str(AUDIO_CHANNELS), "--format", "s16",
                                  self.recording])
        poll(lambda: "pw-record:input_FL" in self._run("pw-link", "-l"), self.timeout,
             "the recording linked to the sink")

    def _stop(self):
        for process in reversed(self._processes):
            end_process(process)
        self._processes.clear()
        shutil.rmtree(self.dir, ignore_errors=True)

    def client_environment(self):
        """What a program needs to find this PipeWire and nothing else to play to: no SDL
        driver asked for, no pulse server, no ALSA device."""
        return {
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "SDL_AUDIODRIVER": None,
            "PULSE_SERVER": "unix:/nonexistent/bubbletide/pulse",
            "AUDIODEV": "bubbletide_no_such_pcm",
        }

    def sound_frames(self):
        """Every frame recorded from the sink that is not silence in both channels, in
        order, as an array of (left, right)."""
        with open(self.recording, "rb") as wav:
            data = wav.read()[WAV_HEADER_BYTES:]
        frames = numpy.frombuffer(data[: len(data) - len(data) % 4], "<i2").reshape(-1, 2)
        return frames[(frames != 0).any(axis=1)].astype(numpy.int32)

    def links_from(self, pid):
        """The sinks the audio streams of process pid are linked to (pw-dump's view)."""
        objects = json.loads(self._run("pw-dump"))
        info = {o["id"]: o.get("info") or {} for o in objects}
        clients = {o["id"] for o in objects if o["type"].endswith(":Client")
                   and (info[o["id"]].get("props") or {}).get("application.process.id") == pid}
        streams = {o["id"] for o in objects if o["type"].endswith(":Node")
                   and (info[o["id"]].get("props") or {}).get("client.id") in clients}
        names = {o["id"]: (info[o["id"]].get("props") or {}).get("node.name") for o in objects}
        return {names.get(info[o["id"]].get("input-node-id")) for o in objects
                if o["type"].endswith(":Link") and info[o["id"]].get("output-node-id") in streams}
