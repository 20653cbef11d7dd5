"""A real Telnet server on 127.0.0.1 (or another address: ::1) for end-to-end tests: Debian's inetutils
telnetd, started per connection the way inetd would, with a login program of
the test's choosing instead of /bin/login (a shell without password: tests only).

    with TelnetServer(home) as server:
        Program(["tollan", "127.0.0.1", str(server.port)])
"""
import os
import socket
import subprocess
import threading

TELNETD = "/usr/sbin/telnetd"


def available():
    return os.access(TELNETD, os.X_OK)


class TelnetServer:
    def __init__(self, home, prompt="remote$ ", env=None, address="127.0.0.1"):
        """home: the folder the shell starts in; the login script is written there.
        address: where it listens (an IPv6 one such as ::1 makes it an IPv6 listener)."""
        self.home = home
        self.login = os.path.join(home, ".login.sh")
        exports = "".join(f"export {k}='{v}'\n" for k, v in (env or {}).items())
        with open(self.login, "w") as f:
            f.write(f"#!/bin/sh\ncd '{home}'\nexport HOME='{home}'\nexport PS1='{prompt}'\n"
                    f"{exports}exec /bin/sh -i\n")
        os.chmod(self.login, 0o755)
        self.listener = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((address, 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.servers = []
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with conn:
                # -h: no host banner before the login program runs.
                self.servers.append(subprocess.Popen(
                    [TELNETD, "-h", "-E", self.login], stdin=conn, stdout=conn,
                    stderr=subprocess.DEVNULL, start_new_session=True))

    def close(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept
        except OSError:
            pass
        self.listener.close()
        self._thread.join(5)
        for p in self.servers:
            if p.poll() is None:
                p.kill()
            p.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

