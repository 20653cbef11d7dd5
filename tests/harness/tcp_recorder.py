"""A relay on 127.0.0.1 between one client and a server, keeping every byte the
server sent (a test can replay exactly what a real server sent to the client) and every
byte the client sent (what crossed the network in the clear).

    proxy = RecordingProxy(server.port)
    Program(["tollan", "127.0.0.1", str(proxy.port)])
    ... proxy.data() ...
"""
import select
import socket
import threading
import time


class RecordingProxy:
    def __init__(self, server_port):
        self.server_port = server_port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self._received = bytearray()
        self._sent = bytearray()
        self._last = time.monotonic()  # when the server last sent something
        self._lock = threading.Lock()
        self._stop = socket.socketpair()
        self._thread = threading.Thread(target=self._relay, daemon=True)
        self._thread.start()

    def data(self):
        """Everything the server has sent so far."""
        with self._lock:
            return bytes(self._received)

    def sent(self):
        """Everything the client has sent so far."""
        with self._lock:
            return bytes(self._sent)

    def settle(self, since, quiet=0.3, timeout=20.0):
        """Waits until the server has sent more than `since` bytes in all, and then
        nothing for `quiet` seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            with self._lock:
                size, last = len(self._received), self._last
            if size > since and time.monotonic() - last >= quiet:
                return
            time.sleep(0.05)
        raise AssertionError(f"the server did not answer and settle; {size} bytes after {since}")

    def _relay(self):
        ready, _, _ = select.select([self.listener, self._stop[1]], [], [])
        if self._stop[1] in ready:
            return
        client, _ = self.listener.accept()
        server = socket.create_connection(("127.0.0.1", self.server_port))
        peers = {client: server, server: client}
        with client, server:
            while True:
                ready, _, _ = select.select([client, server, self._stop[1]], [], [])
                if self._stop[1] in ready:
                    return
                for sock in ready:
                    try:
                        chunk = sock.recv(65536)
                    except OSError:
                        chunk = b""
                    if not chunk:
                        return
                    with self._lock:
                        if sock is server:
                            self._received.extend(chunk)
                            self._last = time.monotonic()
                        else:
                            self._sent.extend(chunk)
                    peers[sock].sendall(chunk)

    def close(self):
        self._stop[0].send(b"x")
        self._thread.join(5)
        self.listener.close()
        for s in self._stop:
            s.close()
