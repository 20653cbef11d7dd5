"""tollan against a scripted Telnet host: options, sequences, keys and broken input,
through the console's stream mode."""
import signal
import socket
import time
import unittest

from harness import netns
from harness.driver import Program
from harness.telnet_peer import CURSOR_REPORT, DO, DONT, ESC, IAC, SB, SE, WILL, WONT, TelnetPeer
from harness.require import require


def option(verb, number):
    return IAC + verb + bytes([number])


class Session:
    """tollan connected to a scripted host."""

    def __init__(self, test, argv_extra=(), stdin_data=None, env=None):
        self.peer = TelnetPeer()
        test.addCleanup(self.peer.__exit__)
        self.prog = Program(["tollan", "127.0.0.1", str(self.peer.port), *argv_extra],
                            stdin_data=stdin_data, env=env)
        test.addCleanup(self.prog.__exit__)
        self.peer.accept()
        self.prog.expect("^Connected$")

    def lines(self):
        return self.prog.output.split("\n")

    def ends(self, code=0):
        """The host closes; the program shows what is left and ends."""
        self.peer.close()
        return self.prog.wait() == code


class StartUp(unittest.TestCase):
    def test_host_and_port_from_the_command_line(self):
        s = Session(self)
        self.assertIn("Trying 127.0.0.1", s.lines())
        self.assertTrue(s.ends())

    def test_second_word_at_the_prompt_is_the_port(self):
        with TelnetPeer() as peer, Program(["tollan"]) as prog:
            prog.send(f"127.0.0.1 {peer.port}\n")
            peer.accept()
            prog.expect(f"^Host : 127.0.0.1 {peer.port}\nTrying 127.0.0.1\nConnected$")
            peer.close()
            self.assertEqual(prog.wait(), 0)

    def test_port_after_a_colon_replaces_the_second_parameter(self):
        with TelnetPeer() as peer, Program(["tollan", f"127.0.0.1:{peer.port}", "9"]) as prog:
            peer.accept()
            prog.expect("^Connected$")

    def test_refused_connection_ends_after_trying(self):
        spare = socket.socket()
        spare.bind(("127.0.0.1", 0))
        port = spare.getsockname()[1]
        spare.close()
        with Program(["tollan", "127.0.0.1", str(port)]) as prog:
            self.assertEqual(prog.wait(), 3)
            self.assertIn("Trying 127.0.0.1", prog.output)
            self.assertNotIn("Connected", prog.output)

    def test_port_parameter_is_a_whole_number_the_prompt_takes_the_leading_one(self):
        with TelnetPeer() as peer:
            # "PORTx" as a parameter is no number: port 0, which refuses.
            with Program(["tollan", "127.0.0.1", f"{peer.port}x"]) as prog:
                self.assertEqual(prog.wait(), 3)
                self.assertIn("Trying 127.0.0.1", prog.output)
                self.assertNotIn("Connected", prog.output)
            with Program(["tollan"]) as prog:
                prog.send(f"127.0.0.1 {peer.port}x\n")
                peer.accept()
                prog.expect("^Connected$")

    @require(None if netns.available() else "needs root for a namespace of its own")
    def test_unknown_host_ends_without_trying(self):
        with netns.Network() as net:
            host = net.host("client")
            net.hosts_file(host, {})
            with Program(["tollan", "no-such-host.invalid"], netns=host.ns) as prog:
                self.assertEqual(prog.wait(timeout=20), 1)
                self.assertNotIn("Trying", prog.output)

    def test_closing_the_console_aborts_the_connection(self):
        s = Session(self)
        s.prog.signal(signal.SIGTERM)
        self.assertEqual(s.prog.wait(), 255)
        self.assertTrue(s.peer.wait_closed(), "expected a reset from the abortive close")


class Options(unittest.TestCase):
    # (request, answer): every row of the table, including repeats in the same state.
    TABLE = [
        (option(WILL, 1), option(DO, 1)), (option(WILL, 1), option(DO, 1)),
        (option(WONT, 1), option(DONT, 1)), (option(DO, 1), option(WILL, 1)),
        (option(DONT, 1), option(WONT, 1)),
        (option(WILL, 200), option(DONT, 200)), (option(WONT, 200), option(DONT, 200)),
        (option(DO, 200), option(WILL, 200)), (option(DONT, 200), option(WONT, 200)),
        (option(WILL, 3), option(DONT, 3)), (option(WONT, 3), option(DONT, 3)),
        (option(DO, 24), option(WONT, 24)), (option(DONT, 24), option(WONT, 24)),
        (option(DO, 31), option(WONT, 31)), (option(DO, 0), option(WONT, 0)),
        (option(WILL, 255), option(DONT, 255)),
    ]

    def test_every_request_gets_its_exact_answer(self):
        s = Session(self)
        for request, answer in self.TABLE:
            with self.subTest(request=request):
                s.peer.send(request)
                self.assertEqual(s.peer.expect(answer), b"")

    def test_host_echo_decides_local_echo_and_the_line_end(self):
        s = Session(self)
        s.prog.send("ab\n")
        s.peer.expect(b"ab\r\n")
        s.peer.send(option(WILL, 1))
        s.peer.expect(option(DO, 1))
        s.prog.send("cd\n")
        self.assertEqual(s.peer.expect(b"cd\r"), b"")
        s.peer.send(option(WONT, 1))
        self.assertEqual(s.peer.expect(option(DONT, 1)), b"")  # CR went out alone
        s.prog.send("ef\n")
        s.peer.expect(b"ef\r\n")
        self.assertTrue(s.ends())
        self.assertIn("ab", s.lines())
        self.assertIn("ef", s.lines())
        self.assertNotIn("cd", s.prog.output)

    def test_backspace_keys_swap_until_the_host_asks_for_pc_keys(self):
        s = Session(self)
        s.peer.send(option(WILL, 1))
        s.peer.expect(option(DO, 1))
        s.prog.send(b"\x08\x7f\x03")
        s.peer.expect(b"\x7f\x08\x03")
        s.peer.send(option(DO, 200))
        s.peer.expect(option(WILL, 200))
        s.prog.send(b"\x08\x7f\x00;")
        s.peer.expect(b"\x08\x7f\x00;")
        s.prog.send(b"\x00\x00")  # NUL twice ends the session from this side
        self.assertFalse(s.peer.wait_closed())
        self.assertEqual(s.prog.wait(), 0)

    def test_data_byte_255_is_reported_and_lost(self):
        s = Session(self)
        s.peer.send(b"x" + IAC + IAC + b"y\r\n")
        self.assertTrue(s.ends())
        self.assertIn("xUnknown option - [255]", s.lines())
        self.assertIn("y", s.lines())

    def test_subnegotiation_is_shown_and_not_answered(self):
        s = Session(self)
        s.peer.send(IAC + SB + bytes([24, 1]) + b"ab" + IAC + SE + b"\r\nnext\r\n")
        self.assertEqual(s.peer.quiet(), b"")
        self.assertTrue(s.ends())
        self.assertIn("SB abÿð", s.lines())
        self.assertIn("next", s.lines())


class Sequences(unittest.TestCase):
    # (start column, start row, sequence, column, row)
    MOVES = [
        (30, 12, b"[H", 1, 1), (30, 12, b"[;H", 1, 1), (1, 1, b"[5;90H", 10, 6),
        (1, 1, b"[40;3H", 80, 25), (7, 2, b"[3A", 1, 1), (7, 2, b"[A", 7, 1),
        (7, 20, b"[30B", 80, 25), (7, 20, b"[0B", 7, 21), (75, 4, b"[10C", 5, 5),
        (3, 5, b"[5D", 78, 4), (1, 1, b"[D", 1, 1), (1, 1, b"[300C", 45, 1),
        (1, 3, b"[256C", 2, 3), (1, 1, b"[3;1000H", 72, 5), (12, 3, b"[?25h", 12, 3),
        (12, 3, b"[1;31m", 12, 3), (1, 1, b"[2;3;4;5;6;7;8;9;10;11;12H", 3, 2),
        (1, 1, b"[" + b"9" * 4000 + b"C", 16, 4), (1, 1, b"[" + b"3;" * 3000 + b"H", 3, 3),
    ]

    def test_cursor_moves_wrap_and_clamp(self):
        s = Session(self)
        self.assertEqual(s.peer.cursor(), (1, 4))  # below the banner, "Trying" and "Connected"
        for column, row, sequence, end_column, end_row in self.MOVES:
            with self.subTest(sequence=sequence[:20]):
                s.peer.send(ESC + b"[%d;%dH" % (row, column) + ESC + sequence)
                self.assertEqual(s.peer.cursor(), (end_column, end_row))

    def test_erasing_and_text_at_the_cursor(self):
        s = Session(self)
        s.peer.send(ESC + b"[2J" + b"one two three" + ESC + b"[1;8H" + ESC + b"[K" + b"X")
        self.assertEqual(s.peer.cursor(), (9, 1))
        s.peer.send(ESC + b"[3;1H")
        self.assertTrue(s.ends())
        self.assertIn("one twoX", s.lines())

    def test_only_report_six_is_answered(self):
        s = Session(self)
        s.peer.send(ESC + b"[5n" + ESC + b"[n" + ESC + b"[0n")
        self.assertEqual(s.peer.quiet(), b"")

    def test_escape_before_another_byte_is_shown(self):
        s = Session(self)
        s.peer.send(b"a" + ESC + b"Zb" + ESC + b"(B\r\n")
        self.assertTrue(s.ends())
        self.assertIn("a<esc>Zb<esc>(B", s.lines())

    def test_tab_stops_every_eight_columns(self):
        s = Session(self)
        s.peer.send(b"abc\tX\t\tY")
        self.assertEqual(s.peer.cursor(), (26, 4))
        s.peer.send(b"\r\n")
        self.assertTrue(s.ends())
        self.assertIn("abc     X               Y", s.lines())


class Text(unittest.TestCase):
    def test_long_runs_arrive_whole(self):
        s = Session(self)
        text = bytes(b"abcdefghijklmnopqrstuvwxyz"[i % 26] for i in range(3000))
        s.peer.send(text + b"\r\nEND\r\n")
        s.prog.expect("^END$")
        rows = s.lines()
        start = rows.index("Connected") + 1
        self.assertEqual("".join(rows[start:rows.index("END")]), text.decode())

    def test_text_still_buffered_when_the_host_closes_is_shown(self):
        s = Session(self)
        s.peer.send(b"logout\r\nlast words")
        self.assertTrue(s.ends())
        self.assertEqual(s.prog.output.rstrip("\n").split("\n")[-2:], ["logout", "last words"])


class CarriageReturn(unittest.TestCase):
    # (bytes after a clear screen, cursor (column, row)): CR NUL returns to column 1 of
    # the same row; CR LF and a CR alone start the next line.
    CASES = [
        (b"abc\r\0X", (2, 1)),
        (b"abc\r\nX", (2, 2)),
        (b"abc\rX", (2, 2)),
        (b"ab\r\r\0X", (2, 2)),
        (ESC + b"[25;1Hlast\r\0L", (2, 25)),
    ]

    def test_cr_nul_returns_to_the_start_of_the_same_row(self):
        s = Session(self)
        for data, cursor in self.CASES:
            with self.subTest(data=data):
                s.peer.send(ESC + b"[2J" + ESC + b"[H" + data)
                self.assertEqual(s.peer.cursor(), cursor)
        # The last case: no scroll, the row holds "Last", the row above it stays blank.
        s.peer.send(ESC + b"[24;1H" + b"above\r\n")
        self.assertTrue(s.ends())
        self.assertEqual(s.lines()[-3:], ["above", "Last", ""])

    def test_nul_arriving_after_a_pause_still_returns_the_carriage(self):
        s = Session(self)
        s.peer.send(ESC + b"[2J" + ESC + b"[Hfirst\r")
        time.sleep(0.3)
        s.peer.send(b"\0F")
        self.assertEqual(s.peer.cursor(), (2, 1))
        s.peer.send(ESC + b"[3;1H")
        self.assertTrue(s.ends())
        self.assertIn("First", s.lines())
        self.assertNotIn("first", s.lines())


class BadInput(unittest.TestCase):
    def test_endless_option_requests_are_all_answered(self):
        s = Session(self)
        s.peer.send(option(DO, 24) * 30000 + b"still here\r\n")
        s.peer.expect(option(WONT, 24) * 30000)
        s.prog.expect("^still here$")
        s.prog.send("k\n")
        s.peer.expect(b"k\r\n")

    def test_unterminated_subnegotiation_ends_with_the_connection(self):
        s = Session(self)
        s.peer.send(IAC + SB + bytes(range(0, 240)) * 50)
        self.assertTrue(s.ends())
        self.assertEqual(s.peer.received, b"")

    def test_control_bytes_and_broken_utf8_never_reach_the_terminal_raw(self):
        s = Session(self)
        controls = bytes(b for b in range(32) if b not in (27,))
        c1 = bytes(range(127, 160))
        broken = b"\xc3\x28 \xe2\x82 \xf0\x9f \xc0\xaf \xfe \xed\xa0\x80 ok \xc3\xa9"
        s.peer.send(b"<" + controls + c1 + broken + b">\r\n")
        self.assertTrue(s.ends())
        raw = s.prog.raw_output
        self.assertNotIn(b"\x1b", raw)
        shown = raw.decode("utf-8", "strict")
        bad = [hex(ord(c)) for c in shown if (ord(c) < 32 and c != "\n") or 127 <= ord(c) < 160]
        self.assertEqual(bad, [])
        self.assertIn("ok é>", shown)

    def test_reset_in_the_middle_of_a_sequence(self):
        s = Session(self)
        s.peer.send(b"before\r\n" + ESC + b"[12;")
        s.peer.quiet(0.2)
        s.peer.reset()
        self.assertEqual(s.prog.wait(), 0)
        self.assertIn("before", s.lines())


class TerminalType(unittest.TestCase):
    SEND = IAC + SB + bytes([24, 1]) + IAC + SE
    SIZE = IAC + SB + bytes([31, 0, 80, 0, 25]) + IAC + SE

    def test_term_gives_the_type_and_the_window_size(self):
        for argv, name in (("-term", b"tollan"), ("-Term=vt100", b"vt100")):
            with self.subTest(argv=argv):
                s = Session(self, [argv])
                s.peer.send(option(DO, 24))
                self.assertEqual(s.peer.expect(option(WILL, 24)), b"")
                s.peer.send(self.SEND)
                self.assertEqual(s.peer.expect(IAC + SB + bytes([24, 0]) + name + IAC + SE), b"")
                s.peer.send(option(DO, 31))
                self.assertEqual(s.peer.expect(option(WILL, 31) + self.SIZE), b"")
                # The other rows stay as they are.
                s.peer.send(option(DO, 3) + option(WILL, 1) + option(DONT, 24))
                self.assertEqual(s.peer.expect(option(WONT, 3) + option(DO, 1) + option(WONT, 24)),
                                 b"")
                self.assertTrue(s.ends())
                self.assertNotIn("SB", s.prog.output)

    def test_the_environments_term_is_not_the_setting(self):
        s = Session(self, env={"TERM": "xterm-256color", "term": "vt100"})
        s.peer.send(option(DO, 24) + option(DO, 31))
        self.assertEqual(s.peer.expect(option(WONT, 24) + option(WONT, 31)), b"")
        s.peer.send(self.SEND + b"\r\n")
        self.assertEqual(s.peer.quiet(), b"")
        self.assertTrue(s.ends())
        self.assertIn("SB ÿð", s.lines())


class EscapeKey(unittest.TestCase):
    def test_the_key_ends_the_session_at_once_as_closing_the_window_does(self):
        # (options, environment, the escape key, a key that still goes to the host)
        cases = [(["-escape"], None, b"\x1d", b"\x01"),
                 (["-escape=^A"], None, b"\x01", b"\x1d"),
                 ([], {"ESCAPE": "^x"}, b"\x18", b"\x1d")]
        for argv, env, key, other in cases:
            with self.subTest(argv=argv, env=env):
                s = Session(self, argv, env=env)  # a host that never sends anything
                s.prog.send(b"ab" + other)
                s.peer.expect(b"ab" + other)
                s.prog.send(key + b"cd")
                self.assertEqual(s.prog.wait(), 255)
                self.assertTrue(s.peer.wait_closed(), "expected a reset from the abortive close")
                self.assertEqual(bytes(s.peer.received), b"ab" + other)

    def test_the_key_also_ends_a_wait_inside_a_sequence(self):
        s = Session(self, ["-escape"])
        # The answer shows the option was taken; the sequence after it then waits for its end.
        s.peer.send(b"x" + option(DO, 1) + ESC + b"[1")
        s.peer.expect(option(WILL, 1))
        time.sleep(0.3)
        s.prog.send(b"ab")  # kept until the sequence is complete
        self.assertEqual(s.peer.quiet(0.5), b"")
        s.peer.send(b";1H")
        self.assertEqual(s.peer.expect(b"ab"), b"")
        s.peer.send(ESC + b"[2")  # and a host that stops there
        s.prog.send(b"\x1d")
        self.assertEqual(s.prog.wait(), 255)

    def test_without_the_setting_ctrl_bracket_goes_to_the_host(self):
        s = Session(self)
        s.prog.send(b"\x1d")
        s.peer.expect(b"\x1d")
        self.assertTrue(s.ends())


class EscapePrompt(unittest.TestCase):
    """escape=prompt: the key opens "tollan>" on the console; only send puts bytes on the wire."""
    # (send's argument, the exact bytes on the wire)
    SENDS = [("brk", IAC + bytes([243])), ("ip", IAC + bytes([244])), ("ao", IAC + bytes([245])),
             ("ayt", IAC + bytes([246])), ("eof", IAC + bytes([236])),
             ("susp", IAC + bytes([237])), ("escape", b"\x1d"), ("AYT", IAC + bytes([246]))]

    def test_send_puts_exactly_its_bytes_on_the_wire(self):
        s = Session(self, ["-escape=prompt"])
        for argument, wire in self.SENDS:
            with self.subTest(argument=argument):
                s.prog.send(b"\x1dsend " + argument.encode() + b"\n\n")
                self.assertEqual(s.peer.expect(wire), b"")
        s.prog.send("x")
        self.assertEqual(s.peer.expect(b"x"), b"")
        self.assertTrue(s.ends())

    def test_the_other_commands_send_nothing(self):
        s = Session(self, ["-escape=prompt"])
        s.peer.send(b"host text" + option(DO, 24))
        s.peer.expect(option(WONT, 24))
        s.prog.send(b"ab\x1d")
        s.peer.expect(b"ab")
        s.prog.expect("^host textab$")  # the prompt starts a row of its own
        s.prog.send("status\nhelp\n?\nbogus\nsend\nsend nop\ncontinue\n")
        s.prog.expect("^unknown command: bogus \\(help lists them\\)\n")
        self.assertEqual(s.peer.quiet(0.5), b"")
        s.prog.send("cd")
        self.assertEqual(s.peer.expect(b"cd"), b"")
        self.assertTrue(s.ends())
        out = s.prog.output
        self.assertRegex(out, rf"\ntollan> status\nConnected to 127.0.0.1 \(127.0.0.1\), port "
                              rf"{s.peer.port}, for 0:00:\d\d\nReceived 12 bytes, sent 5\n")
        self.assertIn("\ntollan> help\nclose ", out)
        self.assertIn("\ntollan> ?\nclose ", out)
        self.assertIn("\ntollan> send\nsend what? brk ip ao ayt eof susp escape\n", out)

    def test_close_ends_politely_and_quit_at_once(self):
        # (command, the exit code, whether the host sees a reset)
        for command, code, reset in (("close", 0, False), ("quit", 255, True), ("cl", 0, False)):
            with self.subTest(command=command):
                s = Session(self, ["-escape=prompt"])
                s.prog.send(f"ab\x1d{command}\ncd")
                self.assertEqual(s.peer.wait_closed(), reset)
                self.assertEqual(s.prog.wait(), code)
                self.assertEqual(bytes(s.peer.received), b"ab")

    def test_the_key_and_the_settings_that_open_the_prompt(self):
        # (options, environment, the key): modern opens the prompt with the escape key in use.
        cases = [(["-escape=prompt"], None, b"\x1d"), ([], {"ESCAPE": "Prompt"}, b"\x1d"),
                 (["-modern"], None, b"\x1d"), ([], {"MODERN": "1"}, b"\x1d"),
                 (["-modern", "-escape=^A"], None, b"\x01")]
        for argv, env, key in cases:
            with self.subTest(argv=argv, env=env):
                s = Session(self, argv, env=env)
                s.prog.send(key + b"quit\n")
                self.assertEqual(s.prog.wait(), 255)
                self.assertIn("tollan> quit", s.prog.output)
                self.assertEqual(bytes(s.peer.received), b"")

    def test_without_prompt_the_escape_key_still_ends_at_once(self):
        s = Session(self, ["-escape", "-modern=off"])
        s.prog.send(b"\x1dstatus\n")
        self.assertEqual(s.prog.wait(), 255)
        self.assertNotIn("tollan>", s.prog.output)
        self.assertEqual(bytes(s.peer.received), b"")

    def test_modern_with_the_escape_setting_off_sends_the_key_to_the_host(self):
        s = Session(self, ["-modern", "-escape=off"])
        s.prog.send(b"\x1dx")
        self.assertEqual(s.peer.expect(b"\x1dx"), b"")
        self.assertTrue(s.ends())
        self.assertNotIn("tollan>", s.prog.output)


if __name__ == "__main__":
    unittest.main()
