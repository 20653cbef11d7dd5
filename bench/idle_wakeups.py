#!/usr/bin/env python3
"""How often the programs wake while they wait for nothing but a far deadline:
voluntary context switches (each sleep that ended) and CPU over S seconds of

  - tollan at a remote shell prompt, in an 80 x 25 tmux pane (a terminal)
  - ferrix at its "ftp>" prompt, in a tmux pane
  - seekwell idle with its window open (Xvfb)
  - waystep waiting on a hop whose router sends no ICMP (a 1000 s probe wait)

    bench/idle_wakeups.py [--build DIR] [--seconds S]     (root: namespaces, telnetd)

The four run side by side. Figures only: nothing here passes or fails."""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests"))


def switches(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise RuntimeError(pid)


def cpu(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(pid, seconds):
    w0, c0 = switches(pid), cpu(pid)
    time.sleep(seconds)
    return switches(pid) - w0, cpu(pid) - c0


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def at_prompt(argv, prompt, seconds, cwd):
    """Wake-ups and CPU of argv idle at its prompt in an 80 x 25 tmux pane."""
    from harness.telnet_tmux import TmuxPane
    with TmuxPane(argv, os.path.join(cwd, "status"), cwd=cwd) as pane:
        pane.wait_for(prompt, timeout=20)
        time.sleep(1)
        return measure(pane.pid(), seconds)


def tollan(bin_dir, seconds, results):
    home = tempfile.mkdtemp(prefix="idle-tollan-")
    login = os.path.join(home, "login.sh")
    with open(login, "w") as f:
        f.write(f"#!/bin/sh\ncd '{home}'\nexport PS1='idle$ '\nexec /bin/sh -i\n")
    os.chmod(login, 0o755)
    port = free_port()
    server = subprocess.Popen(["socat", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr",
                               f"EXEC:/usr/sbin/telnetd -h -E {login},nofork"])
    time.sleep(0.3)
    try:
        results["tollan at a remote prompt (tmux)"] = at_prompt(
            [os.path.join(bin_dir, "tollan"), "127.0.0.1", str(port)], "idle$", seconds, home)
    finally:
        server.kill()
        shutil.rmtree(home, ignore_errors=True)


def ferrix(bin_dir, seconds, results):
    os.environ.setdefault("TMPDIR", "/dev/shm")
    from harness.ftp_server import FtpServer, unavailable_reason
    if unavailable_reason():
        results["ferrix"] = unavailable_reason()
        return
    server = FtpServer()
    local = tempfile.mkdtemp(prefix="idle-ferrix-")
    try:
        results["ferrix at ftp> (tmux)"] = at_prompt(
            [os.path.join(bin_dir, "ferrix"), server.host, "-a"], "ftp>", seconds, local)
    finally:
        server.stop()
        shutil.rmtree(local, ignore_errors=True)


def seekwell(bin_dir, seconds, results):
    os.environ["SUITE_BUILD_DIR"] = os.path.dirname(bin_dir)
    from harness.seekwell_window import ArdpPeer, Seekwell, XServer, missing_tools
    if missing_tools():
        results["seekwell"] = f"missing {missing_tools()}"
        return
    with XServer() as x:
        peer = ArdpPeer(["--silent"])
        app = Seekwell(x, peer.port)
        try:
            time.sleep(1)
            results["seekwell idle, window open (Xvfb)"] = measure(app.proc.pid, seconds)
        finally:
            app.stop()
            peer.stop()


def waystep(bin_dir, seconds, results):
    from harness import netns
    from harness.driver import Program
    if not netns.available():
        results["waystep"] = "needs root and iproute2"
        return
    silent = ("table ip bench_silent {\n chain out { type filter hook output priority 0;"
              " policy accept; ip protocol icmp drop; }\n}\n")
    with netns.Network() as net:
        client, router, dest = net.line(["wclient", "wr", "wdest"])
        router.nft(silent)
        with Program([os.path.join(bin_dir, "waystep"), dest.address, "1000", "1"],
                     netns=client.ns) as p:
            p.expect(r"^Trying ")
            time.sleep(2)  # the first probe is out; its line is written when it ends
            results["waystep on a silent hop (1000 s probe wait)"] = measure(p.proc.pid, seconds)
            p.send("\x1b")
            p.wait(30)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--seconds", type=float, default=60.0)
    args = ap.parse_args()
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    results = {}
    runs = [threading.Thread(target=f, args=(bin_dir, args.seconds, results))
            for f in (tollan, ferrix, seekwell, waystep)]
    for t in runs:
        t.start()
    for t in runs:
        t.join()
    print(f"idle for {args.seconds:.0f} s: wake-ups (voluntary context switches), CPU seconds")
    for name, value in results.items():
        if isinstance(value, tuple):
            print(f"  {name:45} {value[0]:6d} wake-ups  {value[1]:6.2f} CPU s")
        else:
            print(f"  {name:45} not measured: {value}")


if __name__ == "__main__":
    main()
