"""The figures of bench/ferrix_tls.sh: ferrix -tls against curl --ssl-reqd, get and put of
one file through the same local vsftpd that requires TLS for its local user's login and
data (each data connection in the control connection's session), alternated over rounds, every file checked byte for byte: wall-clock throughput and
CPU seconds (user + system) of the client, medians, their ratios, and the spread
((max - min) / median) of each series. Passive mode only: Debian 12's curl fails its
active-mode transfers over TLS ("sa_addr inet_ntop() failed"), so there is nothing to
compare ferrix's with."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
os.environ.setdefault("TMPDIR", "/dev/shm")  # the server's tree and the user's home on tmpfs
from harness.certificates import Certificates  # noqa: E402
from harness.ftp_server import FtpServer, tls_settings, unavailable_reason  # noqa: E402
from transfer_figures import check, summary, timed  # noqa: E402

FERRIX, SIZE_MIB, ROUNDS = os.path.abspath(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
SIZE = SIZE_MIB * 1024 * 1024
USER, PASSWORD = "ferrixbench", "Bench-tls-28"


def main():
    reason = unavailable_reason() or (None if shutil.which("useradd") else "useradd is missing")
    if reason:
        raise SystemExit(f"cannot run the benchmark: {reason}")
    pki = Certificates()
    home = tempfile.mkdtemp(prefix="ferrix-tls-bench-", dir="/dev/shm")
    local = tempfile.mkdtemp(prefix="ferrix-tls-local-", dir="/dev/shm")
    os.chmod(home, 0o755)
    subprocess.run(["userdel", USER], capture_output=True)
    subprocess.run(["useradd", "-M", "-d", home, "-s", "/bin/sh", USER], check=True)
    server = None
    try:
        subprocess.run(["chpasswd"], input=f"{USER}:{PASSWORD}\n".encode(), check=True)
        shutil.chown(home, USER)
        cert = pki.issue("server", ["127.0.0.1"])
        settings = {"local_enable": "YES", "chroot_local_user": "NO", "local_umask": "022"}
        settings.update(tls_settings(cert))
        server = FtpServer(active=True, passive=True, settings=settings)
        env = dict(os.environ, SSL_CERT_FILE=pki.ca_file)
        original = os.path.join(local, "original.bin")
        with open(original, "wb") as f:
            for _ in range(SIZE_MIB):
                f.write(os.urandom(1 << 20))
        remote = os.path.join(home, "big.bin")
        shutil.copy(original, remote)
        shutil.chown(remote, USER)
        got = os.path.join(local, "big.bin")
        url = f"ftp://{USER}:{PASSWORD}@127.0.0.1:{server.port}"

        def ferrix(mode, direction):
            args = [FERRIX, server.host, USER, "-tls"] + (["-passive"] if mode == "passive" else [])
            script = "bin\n" + ("get big.bin\n" if direction == "get" else
                                "put original.bin f.bin\n") + "quit\n"
            w, c = timed(args, f"{PASSWORD}\n{script}".encode(), local, env)
            check(got if direction == "get" else os.path.join(home, "f.bin"), original)
            return w, c

        def curl(mode, direction):
            args = ["curl", "-sS", "--ssl-reqd", "--cacert", pki.ca_file, "--ftp-pasv"]
            if direction == "get":
                w, c = timed(args + ["-o", got, f"{url}/big.bin"], b"", local, env)
                check(got, original)
            else:
                w, c = timed(args + ["-T", original, f"{url}/c.bin"], b"", local, env)
                check(os.path.join(home, "c.bin"), original)
            return w, c

        clients = {"ferrix": ferrix, "curl": curl}
        keys = [("passive", d) for d in ("get", "put")]
        walls = {(k, n): [] for k in keys for n in clients}
        cpus = {(k, n): [] for k in keys for n in clients}
        for k in keys:  # warm-up: caches, the server's first sessions
            for n in clients:
                clients[n](*k)
        names = list(clients)
        for r in range(ROUNDS):
            order = names[r % 2:] + names[:r % 2]  # each first in turn
            for k in keys:
                for n in order:
                    w, c = clients[n](*k)
                    walls[(k, n)].append(w)
                    cpus[(k, n)].append(c)
        print(f"ferrix -tls and curl --ssl-reqd, {SIZE_MIB} MiB through vsftpd (TLS, session "
              f"reuse required), {ROUNDS} rounds, medians (spread)")
        print(f"{'':16} {'ferrix MB/s':>18} {'curl MB/s':>18} {'ratio':>6}"
              f" {'ferrix CPU s':>18} {'curl CPU s':>18} {'ratio':>6}")
        for k in keys:
            fw, fws = summary(walls[(k, "ferrix")])
            cw, cws = summary(walls[(k, "curl")])
            fc, fcs = summary(cpus[(k, "ferrix")])
            cc, ccs = summary(cpus[(k, "curl")])
            print(f"{k[0] + ' ' + k[1]:16} {SIZE / fw / 1e6:10.0f} ({fws:5.1%})"
                  f" {SIZE / cw / 1e6:10.0f} ({cws:5.1%}) {cw / fw:6.2f}"
                  f" {fc:10.3f} ({fcs:5.1%}) {cc:10.3f} ({ccs:5.1%}) {fc / cc:6.2f}")
        print("ratio: throughput ferrix/curl (goal >= 1.0); CPU ferrix/curl (goal <= 1.1)")
    finally:
        if server:
            server.stop()
        subprocess.run(["userdel", USER], capture_output=True)
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(local, ignore_errors=True)
        pki.remove()


if __name__ == "__main__":
    main()
