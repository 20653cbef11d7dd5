"""A relay on 127.0.0.1 that hands on what a server sends `delay` seconds late, as a
long network path would, and what the client sends at once, its urgent data (TCP's
urgent mark, as a Telnet Synch uses it) urgent still.

    relay = SlowRelay(server.port, delay=0.5)
    FerrixSession(relay.host, ...)
    ...
    relay.close()
"""
import fcntl
import select
import socket
import struct
import threading
import time

SIOCATMARK = 0x8905


def _at_mark(sock):
    return struct.unpack("i", fcntl.ioctl(sock, SIOCATMARK, struct.pack("i", 0)))[0] != 0


class SlowRelay:
    def __init__(self, server_port, delay):
        self.server_port = server_port
        self.delay = delay
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self._stop = socket.socketpair()
        self._thread = threading.Thread(target=self._relay, daemon=True)
        self._thread.start()

    @property
    def host(self):
        return f"127.0.0.1:{self.port}"

    def _from_client(self, client, server, urgent):
        if urgent:
            # The bytes before the mark as they are, then the urgent byte as urgent data.
            while not _at_mark(client):
                chunk = client.recv(4096)
                if not chunk:
                    return False
                server.sendall(chunk)
            server.send(client.recv(1, socket.MSG_OOB), socket.MSG_OOB)
            return True
        try:
            chunk = client.recv(65536)
        except BlockingIOError:
            return True
        if not chunk:
            return False
        server.sendall(chunk)
        return True

    def _relay(self):
        ready, _, _ = select.select([self.listener, self._stop[1]], [], [])
        if self._stop[1] in ready:
            return
        client, _ = self.listener.accept()
        server = socket.create_connection(("127.0.0.1", self.server_port))
        late = []  # (when, bytes) from the server, in order
        with client, server:
            while True:
                wait = max(0.0, late[0][0] - time.monotonic()) if late else None
                ready, _, urgent = select.select([client, server, self._stop[1]], [], [client],
                                                 wait)
                if self._stop[1] in ready:
                    return
                try:
                    if (client in ready or client in urgent) and \
                            not self._from_client(client, server, client in urgent):
                        return
                    chunk = server.recv(65536) if server in ready else None
                except OSError:  # a reset: the relay ends as a connection would
                    return
                if chunk is not None:
                    if not chunk:
                        late.append((time.monotonic() + self.delay, b""))
                    else:
                        late.append((time.monotonic() + self.delay, chunk))
                while late and late[0][0] <= time.monotonic():
                    _, chunk = late.pop(0)
                    if not chunk:
                        return
                    try:
                        client.sendall(chunk)
                    except OSError:
                        return

    def close(self):
        self._stop[0].send(b"x")
        self._thread.join(5)
        self.listener.close()
        for s in self._stop:
            s.close()
