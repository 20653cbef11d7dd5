"""Two more real FTP servers beside vsftpd (harness.ftp_server): pyftpdlib (Debian's
python3-pyftpdlib), which speaks MLSD (RFC 3659) where vsftpd speaks only LIST, and proftpd
(unpacked apart by scripts/unpack-proftpd.sh, as its package conflicts with vsftpd's).

Each serves a temporary root of its own to anonymous users on 127.0.0.1 and a free
port, sends at most `rate` bytes a second on a data connection (0: no limit), and
is stopped with stop(). Their unavailable_reason() says why one cannot run here.

    server = PyftpdlibServer(mlsd=False)   # MLSD and MLST switched off: the LIST case
    server.put("pub/x.tar", b"...")
    ... ftp://127.0.0.1:{server.port}/ ...
    server.stop()
"""
import os
import shutil
import socket
import subprocess
import tempfile
import time

from harness.driver import SOURCE_DIR
from harness.ftp_server import free_port, unavailable_reason as daemon_unavailable_reason

# The interpreter the Debian package belongs to, whichever python3 runs the tests.
DEBIAN_PYTHON = "/usr/bin/python3"
PROFTPD = os.path.join(SOURCE_DIR, "build-deps", "proftpd", "usr", "sbin", "proftpd")
PROFTPD_MODULES = os.path.join(SOURCE_DIR, "build-deps", "proftpd", "usr", "lib", "proftpd")


class _Server:
    def __init__(self, prefix):
        self.base = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.base, 0o755)
        self.root = os.path.join(self.base, "root")
        os.mkdir(self.root, 0o755)
        self.port = free_port()
        self.proc = None

    @property
    def host(self):
        return f"127.0.0.1:{self.port}"

    def put(self, relpath, data):
        path = os.path.join(self.root, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        os.chmod(path, 0o644)
        return path

    def _start(self, cmd):
        self.log = open(os.path.join(self.base, "server.log"), "wb")
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                text = self._log_text()
                self.stop()
                raise RuntimeError(f"{cmd[0]} ended: {text}")
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=2) as s:
                    if s.recv(100).startswith(b"220"):
                        return
            except OSError:
                pass
            time.sleep(0.05)
        text = self._log_text()
        self.stop()
        raise RuntimeError(f"{cmd[0]} did not start: {text}")

    def _log_text(self):
        with open(os.path.join(self.base, "server.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")[-2000:]

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.log.close()
        shutil.rmtree(self.base, ignore_errors=True)


PYFTPDLIB_MAIN = """
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
root, port, rate, mlsd = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] == "1"
user, password, cert, key = (sys.argv[5:9] + [""] * 4)[:4]
authorizer = DummyAuthorizer()
authorizer.add_anonymous(root)
handler = FTPHandler
if user:
    authorizer.add_user(user, password, root, perm="elradfmwMT")
if cert:
    from pyftpdlib.handlers import TLS_FTPHandler
    handler = TLS_FTPHandler
    handler.certfile, handler.keyfile = cert, key
    handler.tls_control_required = handler.tls_data_required = True
handler.authorizer = authorizer
handler.banner = "pyftpdlib test server ready"
if rate:
    dtp = ThrottledDTPHandler
    dtp.read_limit = dtp.write_limit = rate
    handler.dtp_handler = dtp
if not mlsd:
    handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items()
                          if k not in ("MLSD", "MLST")}
FTPServer(("127.0.0.1", port), handler).serve_forever()
"""


class PyftpdlibServer(_Server):
    @staticmethod
    def unavailable_reason():
        if not os.path.exists(DEBIAN_PYTHON):
            return "Debian's python3 is not installed"
        r = subprocess.run([DEBIAN_PYTHON, "-c", "import pyftpdlib"], capture_output=True)
        return None if r.returncode == 0 else "pyftpdlib is not installed (python3-pyftpdlib)"

    def __init__(self, rate=0, mlsd=True, user=None, tls=None):
        """user: (name, password) of a user of the root beside anonymous. tls: the
        certificate (harness.certificates) of a server that requires TLS for logins
        and data (TLS_FTPHandler, which needs pyOpenSSL)."""
        super().__init__("pyftpdlib-")
        extra = list(user) if user else ["", ""]
        if tls:
            extra += [tls.cert, tls.key]
        self._start([DEBIAN_PYTHON, "-c", PYFTPDLIB_MAIN, self.root, str(self.port),
                     str(rate), "1" if mlsd else "0", *extra])


class ProftpdServer(_Server):
    @staticmethod
    def unavailable_reason():
        return daemon_unavailable_reason("proftpd", PROFTPD,
                                         "proftpd is not unpacked (scripts/unpack-proftpd.sh)")

    @classmethod
    def tls_unavailable_reason(cls):
        if not os.path.exists(os.path.join(PROFTPD_MODULES, "mod_tls.so")):
            return "proftpd's mod_tls is not unpacked (proftpd-mod-crypto, scripts/unpack-proftpd.sh)"
        return cls.unavailable_reason()

    def __init__(self, rate=0, tls=None):
        """tls: the certificate (harness.certificates) of a server that loads mod_tls and
        requires TLS for logins and data, each data connection in the control
        connection's TLS session (proftpd's default); local users log in beside
        anonymous."""
        super().__init__("ferrix-proftpd-")
        config = [
            'ServerName "proftpd test server"', "ServerType standalone", "Port %d" % self.port,
            "DefaultAddress 127.0.0.1", "SocketBindTight on", "UseIPv6 off",
            "User nobody", "Group nogroup", "WtmpLog off", "UseReverseDNS off",
            "DelayTable none", "TransferLog none", "RequireValidShell off",
            f"PidFile {self.base}/proftpd.pid", f"ScoreboardFile {self.base}/scoreboard",
            f"SystemLog {self.base}/system.log",
            "<IfModule mod_auth_pam.c>", "AuthPAM off", "</IfModule>",
            f"<Anonymous {self.root}>", "User ftp", "Group nogroup", "UserAlias anonymous ftp",
            "RequireValidShell off",
        ]
        if rate:
            config.append(f"TransferRate RETR {rate / 1024:.1f}")
        config.append("</Anonymous>")
        if tls:
            # TLS 1.2 only: over TLS 1.3 proftpd takes ferrix's second data connection for
            # one that resumes no session of the control connection's and refuses it.
            config += [
                f"ModulePath {PROFTPD_MODULES}", "LoadModule mod_tls.c",
                "TLSEngine on", "TLSRequired on", "TLSProtocol TLSv1.2",
                f"TLSRSACertificateFile {tls.cert}", f"TLSRSACertificateKeyFile {tls.key}",
                f"TLSLog {self.base}/tls.log", "TLSVerifyClient off", "AllowOverwrite on",
            ]
        path = os.path.join(self.base, "proftpd.conf")
        with open(path, "w") as f:
            f.write("\n".join(config) + "\n")
        self._start([PROFTPD, "-n", "-q", "-c", path])
