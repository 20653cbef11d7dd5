"""A scripted FTP site of our own for what no real server does on demand: a synthetic
tree of any size (served from a description, nothing on disk), and failures at chosen
points: a refused login, a stall, a connection dropped in the middle of a walk.

    peer = FtpTreePeer(tree)          # tree: {"/": [("d0", "dir"), ("x", "file", 12)], ...}
    peer.mode = "ok" | "refuse" | "stall" | "drop"
    peer.drop_after = 3               # "drop": after that many listings of a connection
    ... ftp://127.0.0.1:{peer.port}/ ...
    peer.close()

It answers FEAT with MLST, lists with MLSD (and LIST), has no ls-lR, on 127.0.0.1 and
the same port for all its connections, one at a time, so a test can harvest it again
and again as the same site.
"""
import select
import socket
import threading
import time

MTIME = "19930428122640"
LIMIT = 20.0


def synthetic_tree(directories, files_per_directory):
    """The tree /dNNN/fNNNNN: `directories` directories of `files_per_directory` files."""
    tree = {"/": [(f"d{d:03}", "dir") for d in range(directories)]}
    for d in range(directories):
        tree[f"/d{d:03}"] = [(f"f{d:03}-{i:05}.dat", "file", i) for i in range(files_per_directory)]
    return tree


class FtpTreePeer:
    def __init__(self, tree):
        self.tree = tree
        self.mode = "ok"
        self.drop_after = 1
        self.listings = 0        # MLSD/LIST answered, all connections
        self.connections = 0
        self.commands = []
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.closed = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def close(self):
        self.closed = True
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
        except OSError:
            pass
        self.thread.join(LIMIT)
        self.listener.close()

    def _serve(self):
        while not self.closed:
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            if self.closed:
                sock.close()
                return
            self.connections += 1
            self._data_listener = None
            try:
                self._session(sock)
            except (OSError, EOFError):
                pass
            finally:
                sock.close()
                if self._data_listener:
                    self._data_listener.close()

    def _lines(self, name):
        lines = []
        for item in self.tree.get(name, []):
            kind = item[1]
            size = item[2] if len(item) > 2 else 0
            if kind == "dir":
                facts = "type=dir;size=0;UNIX.mode=0755;"
            elif kind == "link":
                facts = "type=OS.unix=symlink;size=0;UNIX.mode=0777;"
            else:
                facts = f"type=file;size={size};UNIX.mode=0644;"
            lines.append(f"{facts}modify={MTIME}; {item[0]}\r\n")
        return "".join(lines).encode()

    def _session(self, sock):
        sock.settimeout(LIMIT)
        f = sock.makefile("rb")

        def reply(text):
            sock.sendall((text + "\r\n").encode())

        reply("220 tree peer ready")
        cwd = "/"
        data_listener = None
        listed = 0
        while True:
            raw = f.readline()
            if not raw:
                return
            line = raw.decode("latin-1").rstrip("\r\n")
            verb, _, arg = line.partition(" ")
            verb = verb.upper()
            self.commands.append((verb, arg))
            if verb == "USER":
                reply("331 password please")
            elif verb == "PASS":
                if self.mode == "refuse":
                    reply("530 no anonymous access here")
                else:
                    reply("230 logged in")
            elif verb == "PWD":
                reply('257 "/" is the current directory')
            elif verb == "FEAT":
                sock.sendall(b"211-Features:\r\n MLST type*;size*;modify*;UNIX.mode*;\r\n"
                             b" EPSV\r\n211 End\r\n")
            elif verb == "CWD":
                target = arg if arg.startswith("/") else cwd.rstrip("/") + "/" + arg
                target = "/" + "/".join(p for p in target.split("/") if p)
                if target in self.tree:
                    cwd = target
                    reply("250 ok")
                else:
                    reply("550 no such directory")
            elif verb in ("EPSV", "PASV"):
                if data_listener:
                    data_listener.close()
                data_listener = self._data_listener = socket.socket()
                data_listener.bind(("127.0.0.1", 0))
                data_listener.listen(1)
                data_listener.settimeout(LIMIT)
                port = data_listener.getsockname()[1]
                if verb == "EPSV":
                    reply(f"229 Entering Extended Passive Mode (|||{port}|)")
                else:
                    reply(f"227 Entering Passive Mode (127,0,0,1,{port >> 8},{port & 255})")
            elif verb == "TYPE":
                reply("200 type set")
            elif verb in ("SIZE", "MDTM", "RETR"):
                reply("550 no such file")
            elif verb in ("MLSD", "LIST"):
                if self.mode == "drop" and listed >= self.drop_after:
                    sock.shutdown(socket.SHUT_RDWR)
                    return
                reply("150 here it comes")
                data, _ = data_listener.accept()
                data_listener.close()
                if self.mode == "stall":
                    # The data connection stays open and silent until the client leaves.
                    select.select([sock], [], [], LIMIT)
                    data.close()
                    return
                self.listings += 1
                listed += 1
                data.sendall(self._lines(cwd))
                data.close()
                reply("226 done")
            elif verb == "QUIT":
                reply("221 bye")
                return
            else:
                reply("502 not here")
