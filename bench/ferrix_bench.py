"""The figures of bench/ferrix.sh: throughput and CPU seconds of ferrix, curl, a raw TCP copy
(socat to socat) and a raw copy over vsftpd's own data connection (socat at our end), in active
and in passive mode, alternated over rounds, and the wake-ups of ferrix idle at
its prompt in a terminal."""
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
os.environ.setdefault("TMPDIR", "/dev/shm")  # the server's tree on tmpfs too
from harness.ftp_server import FtpServer, unavailable_reason  # noqa: E402
from transfer_figures import check, summary, timed  # noqa: E402

FERRIX, SIZE_MIB, IDLE_SECONDS, ROUNDS = (sys.argv[1], int(sys.argv[2]), int(sys.argv[3]),
                                          int(sys.argv[4]))
SIZE = SIZE_MIB * 1024 * 1024


# The raw copy's block size (socat's own default is 8 KiB, which would slow the limit).
RAW_BLOCK = 256 * 1024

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
    return timed(cmd, stdin, cwd)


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


def raw_copy(direction, original, target, block):
    """The limit a transfer can reach here: the same bytes over one loopback TCP connection,
    copied by socat from tmpfs to tmpfs with large blocks; the timed side is the client's
    (the receiver for a get, the sender for a put)."""
    port = free_port()
    if direction == "get":
        server = ["socat", "-u", f"-b{block}", f"OPEN:{original}",
                  f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr"]
        client = ["socat", "-u", f"-b{block}", f"TCP:127.0.0.1:{port}",
                  f"CREATE:{target}"]
    else:
        server = ["socat", "-u", f"-b{block}", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr",
                  f"CREATE:{target}"]
        client = ["socat", "-u", f"-b{block}", f"OPEN:{original}", f"TCP:127.0.0.1:{port}"]
    listener = subprocess.Popen(server)
    try:
        wait_listening(port)
        w, c = run(client)
        if listener.wait(60) != 0:
            raise SystemExit(f"socat's {direction} server failed")
    finally:
        if listener.poll() is None:
            listener.kill()
            listener.wait()
    return w, c


def raw_through_server(server, mode, direction, original, target, block):
    """The same bytes over vsftpd's own data connection, copied by socat: the control
    connection by ftplib (PORT or PASV, then RETR or STOR), the data by socat as in
    raw_copy. What is left between this and a client is the client's own work."""
    import ftplib
    f = ftplib.FTP()
    f.connect("127.0.0.1", server.port)
    f.login()
    f.voidcmd("TYPE I")
    command = "RETR big.bin" if direction == "get" else "STOR incoming/r.bin"
    ends = [f"CREATE:{target}"] if direction == "get" else [f"OPEN:{original}"]
    listener = None
    try:
        if mode == "active":
            port = free_port()
            listen = f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr"
            copy = ["socat", "-u", f"-b{block}"] + (
                [listen] + ends if direction == "get" else ends + [listen])
            listener = subprocess.Popen(copy)
            wait_listening(port)
            f.sendport("127.0.0.1", port)
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.monotonic()
            f.sendcmd(command)
            if listener.wait(120) != 0:
                raise SystemExit("socat failed")
        else:
            _, port = ftplib.parse227(f.sendcmd("PASV"))
            connect = f"TCP:127.0.0.1:{port}"
            copy = ["socat", "-u", f"-b{block}"] + (
                [connect] + ends if direction == "get" else ends + [connect])
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.monotonic()
            listener = subprocess.Popen(copy)
            f.sendcmd(command)
            if listener.wait(120) != 0:
                raise SystemExit("socat failed")
        f.voidresp()  # the transfer's end: the server has it all
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        f.quit()
    finally:
        if listener and listener.poll() is None:
            listener.kill()
            listener.wait()
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port):
    """Until a listener is on the port (seen in the socket table, no connection made)."""
    end = time.monotonic() + 10
    while f":{port:04X} " not in open("/proc/net/tcp").read():
        if time.monotonic() > end:
            raise SystemExit("socat did not listen")
        time.sleep(0.005)


def main():
    reason = unavailable_reason()
    if reason:
        raise SystemExit(f"cannot run the benchmark: {reason}")
    server = FtpServer(active=True, passive=True)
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
        # curl in active mode takes PORT (as ferrix does), in passive mode EPSV.
        curl_mode = {"active": ["-P", "-", "--disable-eprt"], "passive": ["--ftp-pasv"]}
        ferrix_mode = {"active": [], "passive": ["-passive"]}

        def ferrix(mode, direction):
            if direction == "get":
                w, c = run([FERRIX, server.host, "-a"] + ferrix_mode[mode],
                           b"bin\nget big.bin\nquit\n", cwd=local)
                check(got, original)
            else:
                w, c = run([FERRIX, server.host, "-a"] + ferrix_mode[mode],
                           b"bin\ncd incoming\nput upload.bin f.bin\nquit\n", cwd=local)
                check(server.path("incoming/f.bin"), original)
            return w, c

        def curl(mode, direction):
            if direction == "get":
                w, c = run(["curl", "-sS"] + curl_mode[mode] + ["-o", got, f"{url}/big.bin"])
                check(got, original)
            else:
                w, c = run(["curl", "-sS"] + curl_mode[mode] +
                           ["-T", upload, f"{url}/incoming/c.bin"])
                check(server.path("incoming/c.bin"), original)
            return w, c

        def raw(mode, direction):
            target = got if direction == "get" else os.path.join(local, "raw.bin")
            w, c = raw_copy(direction, original, target, RAW_BLOCK)
            check(target, original)
            return w, c

        def raw_vsftpd(mode, direction):
            target = got if direction == "get" else server.path("incoming/r.bin")
            w, c = raw_through_server(server, mode, direction, original, target, RAW_BLOCK)
            check(target, original)
            return w, c

        clients = {"ferrix": ferrix, "curl": curl, "raw TCP": raw, "raw ftpd": raw_vsftpd}
        keys = [(m, d, n) for m in ("active", "passive") for d in ("get", "put") for n in clients]
        walls = {k: [] for k in keys}
        cpus = {k: [] for k in keys}
        load_before = load()
        for m, d, n in keys:  # warm-up: caches, the server's first sessions
            clients[n](m, d)
        names = list(clients)
        for r in range(ROUNDS):
            order = names[r % len(names):] + names[:r % len(names)]  # each first in turn
            for m in ("active", "passive"):
                for d in ("get", "put"):
                    for n in order:
                        w, c = clients[n](m, d)
                        walls[m, d, n].append(w)
                        cpus[m, d, n].append(c)

        print(f"{SIZE_MIB} MiB through vsftpd on 127.0.0.1, files on tmpfs, {ROUNDS} rounds "
              f"after a warm-up, the clients' order turned each round, every file checked byte "
              f"for byte; raw TCP: socat -b{RAW_BLOCK} of the same file over one connection, socat "
              f"at both ends; raw ftpd: socat -b{RAW_BLOCK} over vsftpd's data connection "
              f"(load {load_before}, after {load()}{', pinned ' + PIN if PIN else ''})")
        print("spread: (max - min) / median; CPU: the client's user + system seconds")
        print(f"{'mode':8} {'dir':4} {'client':8} {'GB/s':>7} {'spread':>7} {'CPU s':>7} "
              f"{'spread':>7}")
        rate, cpu = {}, {}
        for key in keys:
            wall, wspread = summary(walls[key])
            rate[key] = SIZE / wall / 1e9
            cpu[key], cspread = summary(cpus[key])
            print(f"{key[0]:8} {key[1]:4} {key[2]:8} {rate[key]:7.3f} {wspread:7.1%} "
                  f"{cpu[key]:7.2f} {cspread:7.1%}")
        for m in ("active", "passive"):
            for d in ("get", "put"):
                def rounds(series, num, den):  # each round's num / den
                    return [a / b for a, b in zip(series[m, d, num], series[m, d, den])]
                thr_curl = rounds(walls, "curl", "ferrix")  # throughput: walls inverted
                cpu_curl = rounds(cpus, "ferrix", "curl")
                thr_raw = rounds(walls, "raw TCP", "ferrix")
                thr_ftpd = rounds(walls, "raw ftpd", "ferrix")
                print(f"{m} {d}: ferrix / curl throughput {rate[m, d, 'ferrix'] / rate[m, d, 'curl']:.2f} x"
                      f" (rounds {min(thr_curl):.2f}-{max(thr_curl):.2f}), CPU "
                      f"{cpu[m, d, 'ferrix'] / cpu[m, d, 'curl']:.2f} x "
                      f"(rounds {min(cpu_curl):.2f}-{max(cpu_curl):.2f}); ferrix / raw TCP "
                      f"throughput {rate[m, d, 'ferrix'] / rate[m, d, 'raw TCP']:.2f} x "
                      f"(rounds {min(thr_raw):.2f}-{max(thr_raw):.2f}), ferrix / raw ftpd "
                      f"throughput {rate[m, d, 'ferrix'] / rate[m, d, 'raw ftpd']:.2f} x "
                      f"(rounds {min(thr_ftpd):.2f}-{max(thr_ftpd):.2f})")
                # What the server itself leaves of the raw copy: no client can pass it.
                ftpd_raw = rounds(walls, "raw TCP", "raw ftpd")
                print(f"{m} {d}: the server's own limit, raw ftpd / raw TCP throughput "
                      f"{rate[m, d, 'raw ftpd'] / rate[m, d, 'raw TCP']:.2f} x "
                      f"(rounds {min(ftpd_raw):.2f}-{max(ftpd_raw):.2f})")

        if IDLE_SECONDS > 0:
            wakes, used = idle_in_terminal(server, local)
            print(f"ferrix idle at ftp> in a terminal for {IDLE_SECONDS} s: {wakes} wake-ups "
                  f"(voluntary context switches), {used:.2f} CPU s")
    finally:
        server.stop()
        subprocess.run(["rm", "-rf", local])


main()
