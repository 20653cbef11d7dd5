"""The figures of bench/ferrix.sh: throughput and CPU seconds of each client."""
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
os.environ.setdefault("TMPDIR", "/dev/shm")  # the server's tree on tmpfs too
from harness.ftp_server import FtpServer, unavailable_reason  # noqa: E402

FERRIX, SIZE_MIB, IDLE_SECONDS = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
SIZE = SIZE_MIB * 1024 * 1024


def run(cmd, stdin=b"", cwd=None):
    """Wall seconds and CPU seconds (user + system) of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    p = subprocess.run(cmd, input=stdin, cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        raise SystemExit(f"{cmd[0]} failed ({p.returncode}):\n{p.stdout.decode()[-2000:]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, p.stdout.decode("utf-8", "replace")


def check(path):
    if os.path.getsize(path) != SIZE:
        raise SystemExit(f"{path}: {os.path.getsize(path)} bytes, expected {SIZE}")
    os.unlink(path)


def main():
    reason = unavailable_reason()
    if reason:
        raise SystemExit(f"cannot run the benchmark: {reason}")
    server = FtpServer()
    local = tempfile.mkdtemp(prefix="ferrix-bench-", dir="/dev/shm")
    try:
        block = os.urandom(1 << 20)
        with open(server.path("big.bin"), "wb") as f:
            for _ in range(SIZE_MIB):
                f.write(block)
        upload = os.path.join(local, "upload.bin")
        with open(upload, "wb") as f:
            for _ in range(SIZE_MIB):
                f.write(block)
        url = f"ftp://127.0.0.1:{server.port}"
        got = os.path.join(local, "big.bin")
        results = []

        def record(name, direction, wall, cpu):
            results.append((name, direction, SIZE / wall / 1e9, wall, cpu))

        w, c, _ = run([FERRIX, server.host, "-a"], b"bin\nget big.bin\nquit\n", cwd=local)
        check(got)
        record("ferrix", "get", w, c)
        w, c, _ = run([FERRIX, server.host, "-a"], b"bin\ncd incoming\nput upload.bin f.bin\nquit\n",
                      cwd=local)
        check(server.path("incoming/f.bin"))
        record("ferrix", "put", w, c)

        w, c, _ = run(["curl", "-sS", "-P", "-", "--disable-eprt", "-o", got, f"{url}/big.bin"])
        check(got)
        record("curl", "get", w, c)
        w, c, _ = run(["curl", "-sS", "-P", "-", "--disable-eprt", "-T", upload,
                       f"{url}/incoming/c.bin"])
        check(server.path("incoming/c.bin"))
        record("curl", "put", w, c)

        script = f"open 127.0.0.1 {server.port}\nuser anonymous bench@\nbinary\n"
        w, c, _ = run(["tnftp", "-n", "-A", "-V"], (script + f"get big.bin {got}\nquit\n").encode())
        check(got)
        record("tnftp", "get", w, c)
        w, c, _ = run(["tnftp", "-n", "-A", "-V"],
                      (script + f"put {upload} incoming/t.bin\nquit\n").encode())
        check(server.path("incoming/t.bin"))
        record("tnftp", "put", w, c)

        print(f"{SIZE_MIB} MiB through vsftpd on 127.0.0.1, active mode, files on tmpfs")
        print(f"{'client':8} {'dir':4} {'GB/s':>7} {'seconds':>8} {'CPU s':>7}")
        for name, direction, rate, wall, cpu in results:
            print(f"{name:8} {direction:4} {rate:7.3f} {wall:8.2f} {cpu:7.2f}")
        rate = {(n, d): r for n, d, r, _, _ in results}
        print(f"ferrix get / curl get: {rate['ferrix', 'get'] / rate['curl', 'get']:.2f}")
        print(f"ferrix put / curl put: {rate['ferrix', 'put'] / rate['curl', 'put']:.2f}")
        print(f"ferrix put / tnftp put: {rate['ferrix', 'put'] / rate['tnftp', 'put']:.2f}")

        # Idle at the prompt: logged in, waiting for a key.
        p = subprocess.Popen([FERRIX, server.host, "-a"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, cwd=local)
        time.sleep(2)
        stat = lambda: open(f"/proc/{p.pid}/stat").read().rsplit(")", 1)[1].split()
        hz = os.sysconf("SC_CLK_TCK")
        start = (int(stat()[11]) + int(stat()[12])) / hz
        time.sleep(IDLE_SECONDS)
        used = (int(stat()[11]) + int(stat()[12])) / hz - start
        p.stdin.write(b"quit\n")
        p.stdin.close()
        p.wait(10)
        print(f"ferrix idle at ftp> for {IDLE_SECONDS} s: {used:.2f} CPU s "
              f"({100 * used / IDLE_SECONDS:.3f}% of a core)")
    finally:
        server.stop()
        subprocess.run(["rm", "-rf", local])


main()
