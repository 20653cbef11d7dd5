"""A scripted FTP server of our own, for what a real server does not do on demand.

A test gives a script: a function that gets a Conversation for the one control
connection the client makes and plays the server's side step by step:

    def script(c):
        c.reply("220 hello")
        c.expect("user"); c.reply("331 pass?")
        c.expect("pass"); c.reply("230 in")
        verb, arg = c.command()
        ...
    peer = FtpPeer(script)
    FerrixSession(peer.host, "-a")
    ...
    peer.finish()   # joins the script and raises what it raised

Everything is on 127.0.0.1 (with netns=, the 127.0.0.1 of that network
namespace); every wait is bounded.
"""
import contextlib
import socket
import ssl
import threading
import time

LIMIT = 20.0  # seconds any single wait of a script may take


class Conversation:
    def __init__(self, sock):
        self.sock = sock
        self.sock.settimeout(LIMIT)
        self.buffer = b""
        self.commands = []   # (verb in small letters, argument) in arrival order
        self.raw = b""       # everything the client sent in ordinary data
        self.urgent = b""    # bytes the client sent as urgent data
        self.data = None     # the current data connection

    # Control connection -------------------------------------------------
    def send(self, data):
        self.sock.sendall(data.encode("latin-1") if isinstance(data, str) else data)

    def reply(self, *lines):
        """Reply lines, each ended by CR LF."""
        self.send("".join(line + "\r\n" for line in lines))

    def _fill(self, timeout):
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise TimeoutError("the client sent nothing")
            self.sock.settimeout(min(left, 0.05))
            try:
                if not isinstance(self.sock, ssl.SSLSocket):  # no urgent data through TLS
                    self.urgent += self.sock.recv(16, socket.MSG_OOB)
            except (BlockingIOError, OSError, socket.timeout):
                pass
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                continue
            if not chunk:
                raise EOFError("the client closed the control connection")
            self.raw += chunk
            self.buffer += chunk
            return

    def line(self, timeout=LIMIT):
        """The next line the client sent, without CR LF."""
        while b"\r\n" not in self.buffer:
            self._fill(timeout)
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line.decode("latin-1")

    def command(self, timeout=LIMIT):
        line = self.line(timeout)
        verb, _, arg = line.partition(" ")
        entry = (verb.lower(), arg)
        self.commands.append(entry)
        return entry

    def expect(self, verb, timeout=LIMIT):
        got, arg = self.command(timeout)
        if got != verb.lower():
            raise AssertionError(f"expected {verb!r}, got {got!r} {arg!r}")
        return arg

    def start_tls(self, context):
        """The control connection in TLS from here on (after a 234 to AUTH TLS)."""
        if self.buffer:
            raise AssertionError(f"the client sent {self.buffer!r} before the handshake")
        self.sock = context.wrap_socket(self.sock, server_side=True)

    def silent_for(self, seconds):
        """Whether the client sends nothing for that long."""
        try:
            self._fill(seconds)
        except TimeoutError:
            return True
        return False

    def login(self):
        self.reply("220 scripted peer ready")
        self.expect("user")
        self.reply("331 password please")
        self.expect("pass")
        self.reply("230 logged in")

    # Data connections ---------------------------------------------------
    def accept_port(self):
        """Answers "port" and connects to the address it names."""
        arg = self.expect("port")
        self.reply("200 port ok")
        return arg

    def connect_data(self, arg):
        n = [int(x) for x in arg.split(",")]
        self.data = socket.create_connection((".".join(map(str, n[:4])), n[4] * 256 + n[5]),
                                             timeout=LIMIT)
        return self.data

    def transfer(self, verb, payload=b"", expect_arg=None):
        """port, then verb: 150, the payload on the data connection, close, 226."""
        port = self.accept_port()
        arg = self.expect(verb)
        if expect_arg is not None and arg != expect_arg:
            raise AssertionError(f"{verb} {arg!r}, expected {expect_arg!r}")
        self.reply("150 opening data connection")
        self.connect_data(port)
        self.data.sendall(payload)
        self.data.close()
        self.reply("226 transfer complete")
        return arg

    def offer_passive(self, verb, reply):
        """Answers epsv or pasv from a data listener of its own on 127.0.0.1. reply is
        formatted with the listener's port as {port}, {p1} and {p2}."""
        self.expect(verb)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(LIMIT)
        port = listener.getsockname()[1]
        self.reply(reply.format(port=port, p1=port >> 8, p2=port & 255))
        return listener

    def passive_transfer(self, listener, verb, payload=b""):
        """After offer_passive: the client connects, then verb: 150, the payload, 226."""
        self.data, _ = listener.accept()
        listener.close()
        arg = self.expect(verb)
        self.reply("150 opening data connection")
        self.data.sendall(payload)
        self.data.close()
        self.reply("226 transfer complete")
        return arg

    def receive_upload(self, expect_arg=None):
        port = self.accept_port()
        arg = self.expect("stor")
        if expect_arg is not None and arg != expect_arg:
            raise AssertionError(f"stor {arg!r}, expected {expect_arg!r}")
        self.reply("150 send it")
        data = self.connect_data(port)
        got = b""
        while True:
            chunk = data.recv(65536)
            if not chunk:
                break
            got += chunk
        data.close()
        self.reply("226 stored")
        return got

    def serve_quit(self):
        self.expect("QUIT")
        self.reply("221 bye")

    def close(self):
        for s in (self.data, self.sock):
            if s is not None:
                try:
                    s.close()
                except OSError:
                    pass


def _inside(ns):
    if ns is None:
        return contextlib.nullcontext()
    from harness import netns
    return netns.entered(ns)


class FtpPeer:
    def __init__(self, script, netns=None):
        self.netns = netns
        with _inside(netns):
            self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(LIMIT)
        self.port = self.listener.getsockname()[1]
        self.script = script
        self.conversation = None
        self.error = None
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    @property
    def host(self):
        return f"127.0.0.1:{self.port}"

    def _run(self):
        try:
            sock, _ = self.listener.accept()
            self.conversation = Conversation(sock)
            with _inside(self.netns):  # the data sockets the script makes
                self.script(self.conversation)
        except BaseException as e:  # handed to the test by finish()
            self.error = e
        finally:
            if self.conversation:
                self.conversation.close()
            self.listener.close()
            self.done.set()

    def finish(self, timeout=LIMIT * 2):
        """Waits for the script to end; raises what it raised."""
        if not self.done.wait(timeout):
            raise AssertionError("the scripted peer did not finish")
        if self.error:
            raise self.error
        return self.conversation
