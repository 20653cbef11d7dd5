"""The console's stream mode, through a small program on it (console_probe):
keys from standard input, the screen written out row by row, the break
switch, signals and the exit handler chain."""
import signal
import time
import unittest

from harness.driver import Program


class StreamMode(unittest.TestCase):
    def test_typed_line_is_echoed_on_its_row(self):
        with Program(["console_probe"], stdin_data="box\x08b\r\nx\nq") as p:
            self.assertEqual(p.wait(), 0)
            self.assertEqual(p.output, "console probe\nname : bob\nhello bob\n"
                                       "key 120 at 1,4\nkey 13 at 1,5\nbyeexit handler\n")

    def test_end_of_input_is_reported_and_idles(self):
        with Program(["console_probe"], stdin_data="al\r") as p:
            p.close_input()
            self.assertEqual(p.wait(), 0)
            self.assertIn("hello al\ninput ended\n", p.output)

    def test_waiting_for_a_key_uses_no_cpu(self):
        with Program(["console_probe"]) as p:
            p.expect("console probe\n")  # the prompt's row is written once it ends
            time.sleep(0.2)
            before = p.cpu_now()
            time.sleep(2)
            self.assertLess(p.cpu_now() - before, 0.02)

    def test_ctrl_c_and_signals(self):
        cases = [
            # (options, keys, signal, exit code, what must show)
            ([], "a\r\x03", None, 0, "hello a\nexit handler\n"),
            (["-code", "4"], "a\r", signal.SIGINT, 4, "hello a\nexit handler\n"),
            (["-nobreak"], "a\r\x03", None, None, "key 3 at 1,4\n"),
            (["-nobreak"], "a\r", signal.SIGINT, None, "key 3 at 1,4\n"),
            (["-nobreak", "-code", "255"], "a\r", signal.SIGTERM, 255, "hello a\nexit handler\n"),
            (["-nobreak", "-code", "255"], "a\r", signal.SIGHUP, 255, "hello a\nexit handler\n"),
        ]
        for options, keys, sig, code, shown in cases:
            with self.subTest(options=options, keys=keys, sig=sig):
                with Program(["console_probe"] + options, stdin_data=keys) as p:
                    p.expect("hello a\n")
                    if sig is not None:
                        p.signal(sig)
                    if code is None:
                        p.expect(shown)
                        p.send("q")
                        code = 0
                    self.assertEqual(p.wait(), code)
                    self.assertIn(shown, p.output)

    def test_received_control_bytes_never_reach_the_output(self):
        keys = "\x1b[2J\x9b\xc2\x9b\x07\xc3\xa9\xe9\r\n"
        with Program(["console_probe"], stdin_data=keys + "q") as p:
            p.wait()
            raw = p.raw_output
            for byte in range(32):
                if byte != 10:
                    self.assertNotIn(bytes([byte]), raw)
            self.assertNotIn(b"\x9b", raw.replace(b"\xc2\x9b", b""))
            self.assertNotIn("\u009b", p.output)
            self.assertIn("name : [2J\ufffd\ufffd\u00e9\u00e9\n", p.output)

    def test_tall_buffer_and_redirected_output_keep_stream_rules(self):
        for option in ("-tall", "-bios"):
            with self.subTest(option=option):
                with Program(["console_probe", option], stdin_data="z\r" + "k" * 30 + "q") as p:
                    self.assertEqual(p.wait(), 0)
                    self.assertIn("hello z\nkey 107 at 1,4\n", p.output)
                    self.assertIn("key 107 at 1,25\n", p.output)


if __name__ == "__main__":
    unittest.main()
