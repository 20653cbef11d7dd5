"""The figures of bench/ferrix.sh: throughput and CPU seconds of each client,
alternated over rounds, and the wake-ups of ferrix idle at its prompt in a terminal."""
import filecmp
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
os.environ.setdefault("TMPDIR", "/dev/shm")  # the server's tree on tmpfs too
from harness.ftp_server import FtpServer, unavailable_reason  # noqa: E402

FERRIX, SIZE_MIB, IDLE_SECONDS, ROUNDS = (sys.argv[1], int(sys.argv[2]), int(sys.argv[3]),
                                          int(sys.argv[4]))
SIZE = SIZE_MIB * 1024 * 1024


# PIN=client,server pins the client and the FTP server to those CPUs (the same for
# both clients): which cores, and whether they share a cache, sways loopback transfers.
PIN = os.environ.get("PIN", "")


def load():
    """The load averages over 1, 5 and 15 minutes."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(cmd, stdin=b"", cwd=None):
    """Wall seconds and CPU seconds (user + system) of one run."""
    if PIN:
        cmd = ["taskset", "-c", PIN.split(",")[0]] + cmd
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    p = subprocess.run(cmd, input=stdin, cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        raise SystemExit(f"{cmd[0]} failed ({p.returncode}):\n{p.stdout.decode()[-2000:]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def check(path, original):
    """The transferred file must be the original, byte for byte."""
    if not filecmp.cmp(path, original, shallow=False):
        raise SystemExit(f"{path} differs from {original}")
    os.unlink(path)


def summary(values):
    """Median and spread ((max - min) / median) of one series."""
    m = statistics.median(values)
    return m, (max(values) - min(values)) / m if m else 0.0


def voluntary_switches(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise SystemExit(f"no context switch count for {pid}")


def idle_in_terminal(server, local):
    """Wake-ups (voluntary context switches) and CPU of ferrix at "ftp>" in a tmux pane."""
    sock = f"ferrix-bench-{os.getpid()}"
    tmux = ["tmux", "-L", sock, "-f", "/dev/null"]
    subprocess.run(tmux + ["new-session", "-d", "-s", "idle", "-x", "80", "-y", "25", "-c", local,
                           FERRIX, server.host, "-a"], check=True)
    try:
        end = time.monotonic() + 15
        while b"ftp>" not in subprocess.run(tmux + ["capture-pane", "-p", "-t", "idle"],
                                             stdout=subprocess.PIPE).stdout:
            if time.monotonic() > end:
                raise SystemExit("ferrix showed no prompt")
            time.sleep(0.05)
        pid = int(subprocess.run(tmux + ["display-message", "-p", "-t", "idle", "#{pane_pid}"],
                                 stdout=subprocess.PIPE, check=True).stdout)
        time.sleep(1)
        stat = lambda: open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
        hz = os.sysconf("SC_CLK_TCK")
        cpu0, wakes0 = (int(stat()[11]) + int(stat()[12])) / hz, voluntary_switches(pid)
        time.sleep(IDLE_SECONDS)
        cpu1, wakes1 = (int(stat()[11]) + int(stat()[12])) / hz, voluntary_switches(pid)
        return wakes1 - wakes0, cpu1 - cpu0
    finally:
        subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)


def main():
    reason = unavailable_reason()
    if reason:
        raise SystemExit(f"cannot run the benchmark: {reason}")
    server = FtpServer()
    if PIN:
        subprocess.run(["taskset", "-a", "-pc", PIN.split(",")[1], str(server.proc.pid)],
                       stdout=subprocess.DEVNULL, check=True)
    local = tempfile.mkdtemp(prefix="ferrix-bench-", dir="/dev/shm")
    try:
        original = os.path.join(local, "original.bin")
        with open(original, "wb") as f:
            for _ in range(SIZE_MIB):
                f.write(os.urandom(1 << 20))
        subprocess.run(["cp", original, server.path("big.bin")], check=True)
        url = f"ftp://127.0.0.1:{server.port}"
        got = os.path.join(local, "big.bin")
        upload = os.path.join(local, "upload.bin")
        subprocess.run(["cp", original, upload], check=True)

        def ferrix_get():
            w, c = run([FERRIX, server.host, "-a"], b"bin\nget big.bin\nquit\n", cwd=local)
            check(got, original)
            return w, c

        def ferrix_put():
            w, c = run([FERRIX, server.host, "-a"],
                       b"bin\ncd incoming\nput upload.bin f.bin\nquit\n", cwd=local)
            check(server.path("incoming/f.bin"), original)
            return w, c

        def curl_get():
            w, c = run(["curl", "-sS", "-P", "-", "--disable-eprt", "-o", got, f"{url}/big.bin"])
            check(got, original)
            return w, c

        def curl_put():
            w, c = run(["curl", "-sS", "-P", "-", "--disable-eprt", "-T", upload,
                        f"{url}/incoming/c.bin"])
            check(server.path("incoming/c.bin"), original)
            return w, c

        runs = {("ferrix", "get"): ferrix_get, ("curl", "get"): curl_get,
                ("ferrix", "put"): ferrix_put, ("curl", "put"): curl_put}
        walls = {k: [] for k in runs}
        cpus = {k: [] for k in runs}
        load_before = load()
        for fn in runs.values():  # warm-up: caches, the server's first session
            fn()
        for r in range(ROUNDS):
            for direction in ("get", "put"):
                order = ["ferrix", "curl"] if r % 2 == 0 else ["curl", "ferrix"]
                for name in order:
                    w, c = runs[name, direction]()
                    walls[name, direction].append(w)
                    cpus[name, direction].append(c)

        print(f"{SIZE_MIB} MiB through vsftpd on 127.0.0.1, active mode, files on tmpfs, "
              f"{ROUNDS} alternated rounds after a warm-up, every file checked byte for byte "
              f"(load {load_before}, after {load()}"
              f"{', pinned ' + PIN if PIN else ''})")
        for d in ("get", "put"):
            per_round = [f"{walls['ferrix', d][i] / walls['curl', d][i]:.2f}/"
                         f"{cpus['ferrix', d][i] / cpus['curl', d][i]:.2f}" for i in range(ROUNDS)]
            print(f"  {d} rounds, ferrix / curl wall/CPU: {' '.join(per_round)}")
        print(f"{'client':7} {'dir':4} {'GB/s':>7} {'spread':>7} {'CPU s':>7} {'spread':>7}")
        rate, cpu = {}, {}
        for key in runs:
            wall, wspread = summary(walls[key])
            rate[key] = SIZE / wall / 1e9
            cpu[key], cspread = summary(cpus[key])
            print(f"{key[0]:7} {key[1]:4} {rate[key]:7.3f} {wspread:7.1%} {cpu[key]:7.2f} "
                  f"{cspread:7.1%}")
        for d in ("get", "put"):
            print(f"ferrix {d} / curl {d}: throughput {rate['ferrix', d] / rate['curl', d]:.2f} x, "
                  f"CPU {cpu['ferrix', d] / cpu['curl', d]:.2f} x")

        wakes, used = idle_in_terminal(server, local)
        print(f"ferrix idle at ftp> in a terminal for {IDLE_SECONDS} s: {wakes} wake-ups "
              f"(voluntary context switches), {used:.2f} CPU s")
    finally:
        server.stop()
        subprocess.run(["rm", "-rf", local])


main()
