"""A second real FTP server for the harvest tests: pyftpdlib (Debian's python3-pyftpdlib),
which speaks MLSD (RFC 3659) where vsftpd speaks only LIST.

It runs as a process of its own under Debian's Python (where the package lives), anonymous
and read-only over a temporary root, on 127.0.0.1 and a free port:

    server = PyftpdServer(mlsd=False)     # MLSD and MLST switched off: the LIST case
    server.put("pub/x.tar", b"...")
    ... ftp://127.0.0.1:{server.port}/ ...
    server.stop()
"""
import os
import shutil
import subprocess
import tempfile

PYTHON = "/usr/bin/python3"

SERVER = r'''
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
root, mlsd = sys.argv[1], sys.argv[2] == "1"
authorizer = DummyAuthorizer()
authorizer.add_anonymous(root)
class Handler(FTPHandler):
    pass
Handler.authorizer = authorizer
if not mlsd:
    Handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items()
                          if k not in ("MLSD", "MLST")}
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
'''


def unavailable_reason():
    if not os.path.exists(PYTHON):
        return "Debian's python3 is not installed"
    r = subprocess.run([PYTHON, "-c", "import pyftpdlib"], capture_output=True)
    if r.returncode != 0:
        return "python3-pyftpdlib is not installed"
    return None


class PyftpdServer:
    def __init__(self, mlsd=True):
        self.base = tempfile.mkdtemp(prefix="wellhead-pyftpd-")
        self.root = os.path.join(self.base, "root")
        os.mkdir(self.root)
        self.proc = subprocess.Popen([PYTHON, "-c", SERVER, self.root, "1" if mlsd else "0"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.strip().isdigit():
            self.proc.kill()
            raise RuntimeError(f"pyftpdlib did not start: {self.proc.stderr.read()}")
        self.port = int(line)

    def put(self, relpath, data, mode=0o644):
        path = os.path.join(self.root, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        os.chmod(path, mode)
        return path

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()
        shutil.rmtree(self.base, ignore_errors=True)
