"""A speech-dispatcher of a test's own: a copy of the system's configuration with espeak-ng as
its voice, speaking to a PulseAudio null sink of its own (no sound card here), on sockets in a
directory of the caller's. Tests and benchmarks import it.

    with PrivateSpeechd(directory) as sd:
        env["SPEECHD_ADDRESS"] = sd.address    # sd.pid: the service's process

Raises Unavailable when the packages are not installed, RuntimeError when they are but the
service does not come up (its logs are in the message).
"""
import os
import shutil
import signal
import socket
import subprocess
import time

SYSTEM_CONFIG = "/etc/speech-dispatcher"
ESPEAK_MODULE = "/usr/lib/speech-dispatcher-modules/sd_espeak-ng"


class Unavailable(Exception):
    pass


def _answers(path):
    try:
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(2)
            s.connect(path)
            s.sendall(b"SET SELF CLIENT_NAME test:ready:main\r\n")
            return s.recv(64).startswith(b"2")
    except OSError:
        return False


class PrivateSpeechd:
    def __init__(self, directory):
        for program in ("speech-dispatcher", "pulseaudio"):
            if not shutil.which(program):
                raise Unavailable(f"{program} is not installed")
        if not os.path.exists(ESPEAK_MODULE) or not os.path.isdir(SYSTEM_CONFIG):
            raise Unavailable("speech-dispatcher's espeak-ng module is not installed")
        self.dir = directory
        self.socket = os.path.join(directory, "sd.sock")
        self.address = "unix_socket:" + self.socket
        self.procs = []
        self.pid = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        conf = os.path.join(self.dir, "sdconf")
        logs = os.path.join(self.dir, "logs")
        shutil.copytree(SYSTEM_CONFIG, conf)
        os.makedirs(logs)
        with open(os.path.join(conf, "speechd.conf"), "a") as f:
            f.write(f'\nAudioOutputMethod "pulse"\nDefaultModule espeak-ng\nLogDir "{logs}"\n')
        pulse_sock = os.path.join(self.dir, "pulse.sock")
        env = dict(os.environ, HOME=self.dir, XDG_RUNTIME_DIR=self.dir, PULSE_SERVER="unix:" + pulse_sock)
        self.procs.append(subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", "module-null-sink sink_name=nul",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={pulse_sock}"],
            env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(logs, "pulseaudio.log"), "w")))
        self._wait(lambda: os.path.exists(pulse_sock), "PulseAudio")
        sd = subprocess.Popen(["speech-dispatcher", "-s", "-C", conf, "-S", self.socket, "-t", "0"], env=env,
                              stdout=subprocess.DEVNULL, stderr=open(os.path.join(logs, "speechd.err"), "w"))
        self.procs.append(sd)
        self.pid = sd.pid
        self._wait(lambda: _answers(self.socket), "speech-dispatcher")

    def _wait(self, ready, what):
        until = time.monotonic() + 20
        while not ready():
            if time.monotonic() > until or any(p.poll() is not None for p in self.procs):
                raise RuntimeError(f"{what} did not start:\n" + self.logs())
            time.sleep(0.05)

    def logs(self):
        out = []
        logs = os.path.join(self.dir, "logs")
        for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
            with open(os.path.join(logs, name), errors="replace") as f:
                out.append(f"--- {name}\n" + f.read()[-3000:])
        return "\n".join(out)

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        return False
