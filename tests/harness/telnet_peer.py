"""A scripted Telnet host on 127.0.0.1 for tests of the Telnet client.

It listens on a free port, accepts one client, and lets the test send any
bytes (options, sequences, broken input) and read exactly what the client
answers.

    with TelnetPeer() as peer:
        prog = Program(["tollan", "127.0.0.1", str(peer.port)])
        peer.accept()
        peer.send(IAC + DO + bytes([24]))
        peer.expect(IAC + WONT + bytes([24]))
"""
import re
import select
import socket
import struct
import time

IAC, DONT, DO, WONT, WILL, SB, SE = (bytes([b]) for b in (255, 254, 253, 252, 251, 250, 240))
ESC = b"\x1b"
CURSOR_REPORT = re.compile(rb"\x1b\[(\d+);(\d+)R")


def short(data, limit=200):
    """A readable excerpt of bytes or a pattern for messages."""
    if isinstance(data, re.Pattern):
        return repr(data.pattern[:limit])
    return repr(data[:limit]) + (f"... ({len(data)} bytes)" if len(data) > limit else "")


class TelnetPeer:
    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.received = bytearray()  # everything the client sent, in order
        self._seen = 0               # how much of it expect() has consumed

    def accept(self, timeout=10.0):
        self.listener.settimeout(timeout)
        self.conn, _ = self.listener.accept()
        self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return self

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.conn.sendall(data)

    def _read(self, timeout):
        ready, _, _ = select.select([self.conn], [], [], max(0.0, timeout))
        if not ready:
            return False
        try:
            chunk = self.conn.recv(65536)
        except ConnectionResetError:
            raise EOFError("the client reset the connection")
        if not chunk:
            raise EOFError("the client closed the connection")
        self.received.extend(chunk)
        return True

    def expect(self, wanted, timeout=10.0):
        """Waits until the client has sent `wanted` (bytes, or a compiled bytes regex) after
        what earlier expects consumed; returns the bytes before it and consumes up to its end."""
        end = time.monotonic() + timeout
        while True:
            rest = bytes(self.received[self._seen:])
            if isinstance(wanted, re.Pattern):
                m = wanted.search(rest)
                found = (m.start(), m.end(), m) if m else None
            else:
                i = rest.find(wanted)
                found = (i, i + len(wanted), None) if i >= 0 else None
            if found:
                start, stop, m = found
                self._seen += stop
                return m if m else rest[:start]
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"client did not send {short(wanted)}; it sent {short(rest)}")
            self._read(left)

    def quiet(self, seconds=0.3):
        """What the client sends within the time (nothing expected)."""
        end = time.monotonic() + seconds
        before = len(self.received)
        try:
            while time.monotonic() < end:
                self._read(end - time.monotonic())
        except EOFError:
            pass
        return bytes(self.received[before:])

    def cursor(self, timeout=10.0):
        """Asks for the cursor position report and returns (column, row)."""
        self.send(ESC + b"[6n")
        m = self.expect(CURSOR_REPORT, timeout)
        return int(m.group(2)), int(m.group(1))

    def wait_closed(self, timeout=10.0):
        """Waits until the client ends the connection; returns True for a reset."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                self._read(end - time.monotonic())
            except EOFError as e:
                return "reset" in str(e)
        raise AssertionError("the client kept the connection open")

    def close(self):
        if self.conn:
            self.conn.close()
            self.conn = None

    def reset(self):
        """Ends the connection with a reset instead of a close."""
        self.conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        self.listener.close()
        return False
