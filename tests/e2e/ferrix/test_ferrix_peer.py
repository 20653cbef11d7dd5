"""ferrix against a scripted FTP peer: odd replies, silences, refusals, aborts,
names that try to leave the local directory, and bad input."""
import os
import shutil
import socket
import struct
import subprocess
import time
import unittest

from harness import telnet_tmux
from harness.driver import Program, program_path
from harness.ferrix_session import FerrixCase
from harness.ftp_peer import FtpPeer
from harness.require import require


class Replies(FerrixCase):
    def test_multi_line_replies_end_where_they_should(self):
        order = []

        def script(c):
            c.send("220-Welcome\r\n indented line\r\n")
            # The rest of the greeting comes late: nothing may be sent before it.
            order.append(c.silent_for(0.5))
            c.reply("220 ready")
            c.expect("user")
            c.reply("331 pass")
            c.expect("pass")
            c.reply("230-", "", "230 done")
            c.expect("pwd")
            c.reply("257-a\tb", " more", "23")  # a short line ends the reply
            c.expect("pwd")
            c.reply("257 second")
            c.serve_quit()

        peer, s = self.start(script, "-a")
        s.until(r"^220-Welcome\n indented line\n220 ready\n331 pass\n")
        s.until(r"^230-\n\n230 done$")
        s.do("log peer.log", r"^Logging to PEER\.LOG$")
        s.do("pwd", r"^257-a   b\n more\n23$")  # the tab to the next 8-column stop
        s.do("pwd", r"^257 second$")
        c = self.quit_and_finish(peer, s)
        self.assertEqual(order, [True])
        self.assertEqual([v for v, _ in c.commands], ["user", "pass", "pwd", "pwd", "quit"])
        with open(self.local_path("PEER.LOG")) as f:
            self.assertEqual(f.read(), "ftp>pwd\n257-a\tb\n more\n23\nftp>pwd\n257 second\nftp>quit\n")

    def test_no_greeting_ctrl_c_then_quit(self):
        got = []
        release = __import__("threading").Event()

        def script(c):
            got.append(c.line())  # only QUIT comes, after the Ctrl+C,
            release.wait(20)      # and its reply never does: a second Ctrl+C ends that wait

        peer, s = self.start(script, "-a")
        s.until(r"^trying ")
        time.sleep(0.5)
        s.send("\x03")
        s.until(r"^500 user break$")
        time.sleep(0.5)
        s.send("\x03")
        self.assertEqual(s.program.wait(10), 0)
        release.set()
        peer.finish()
        self.assertEqual(got, ["QUIT"])
        self.assertEqual(s.output.count("500 user break"), 2)

    def test_line_editing_type_ahead_and_pause(self):
        def script(c):
            c.login()
            c.expect("pwd")
            time.sleep(1.0)  # keys typed meanwhile wait for the next prompt
            c.reply('257 "/"')
            c.expect("pwd")
            c.reply('257 "/"')
            c.expect("cwd")
            c.reply("250 ok")
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.send("pwd\n")
        time.sleep(0.2)
        s.send("\x13z")  # Ctrl+S pauses until the next key, which is discarded
        s.send("p")      # typed during the wait: the start of the next line
        s.until(r'^257 "/"$')
        s.send("wd\n")
        s.until(r'^ftp>pwd\n257 "/"$')
        # Backspace, Ctrl+X (the whole line), Backspace on an empty line.
        s.do("\x08\x08xx\x18cd a\x08b", r"^250 ok$")
        c = self.quit_and_finish(peer, s)
        self.assertEqual(c.commands[2:], [("pwd", ""), ("pwd", ""), ("cwd", "b"), ("quit", "")])
        self.assertNotIn("z", s.output.split("230 logged in", 1)[1])

    def test_long_and_binary_replies(self):
        garbage = bytes(range(1, 256)).replace(b"\r", b"").replace(b"\n", b"")

        def script(c):
            c.login()
            c.expect("pwd")
            c.reply("257 " + "x" * 600)
            c.expect("pwd")
            c.send(b"257 " + garbage + b"\r\n")
            c.expect("pwd")
            c.reply("257 still here")
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("pwd", r"^257 x{76}$")  # 255 characters a line, wrapped at 80 columns
        s.do("pwd", r"^257 ")
        s.do("pwd", r"^257 still here$")
        self.quit_and_finish(peer, s)
        self.assertEqual(s.output.split("ftp>pwd")[1].count("x"), 600)
        # No control character reaches the terminal (the output is UTF-8).
        for code in list(range(0, 32)) + [127] + list(range(128, 160)):
            if code != 10:
                self.assertNotIn(chr(code), s.output)

    def test_server_closes_the_control_connection(self):
        def at_command(c):
            c.login()
            c.expect("pwd")  # closed without a reply

        # The screen ends as it was; one line on standard error says why, code 4.
        lost = "connection closed by the server\n"
        peer, s = self.logged_in(at_command, "-a")
        s.do("pwd")
        self.assertEqual(s.program.wait(10), 4)
        peer.finish()
        self.assertNotIn("connection lost", s.output)
        self.assertTrue(s.output.endswith("ftp>pwd\n"), s.output)
        self.assertEqual(s.program.errors, f"ferrix: {peer.host}: {lost}")

        def at_the_prompt(c):
            c.login()

        peer, s = self.logged_in(at_the_prompt, "-a")
        peer.finish()
        self.assertEqual(s.program.wait(10), 4)  # noticed while waiting for a key
        self.assertEqual(s.program.errors, f"ferrix: {peer.host}: {lost}")


def twenty_thousand_bytes():
    """Command lines of every length from a few characters up to the longest a line holds."""
    lines, size, i = [], 0, 0
    while size < 20_000:
        line = f"pwd {i:04d}" + "x" * (i * 37 % 246)
        lines.append(line)
        size += len(line) + 1
        i += 1
    return lines


class PipedKeys(FerrixCase):
    """Keys that come faster than they are used wait in the console: a script piped in
    reaches the server whole and in order, in both console modes."""
    SCRIPTS = [("100 commands", [f"pwd {i}" for i in range(100)]),
               ("20,000 bytes", twenty_thousand_bytes())]

    def serve(self, received):
        def script(c):
            c.login()
            while True:
                verb, arg = c.command()
                if verb == "quit":
                    c.reply("221 bye")
                    return
                received.append(f"{verb} {arg}")
                c.reply(f"257 {len(received)}")
        return FtpPeer(script)

    def check(self, peer, received, lines, shown):
        c = peer.finish()
        self.assertEqual(received, lines)
        self.assertEqual(c.commands[-1], ("quit", ""))
        self.assertNotIn("unknown command", shown)

    def test_piped_into_standard_input(self):
        for name, lines in self.SCRIPTS:
            with self.subTest(name):
                received = []
                peer = self.serve(received)
                with Program(["ferrix", peer.host, "-a"], cwd=self.local,
                             stdin_data="".join(line + "\n" for line in lines) + "quit\n") as p:
                    self.assertEqual(p.wait(60), 0)
                    self.check(peer, received, lines, p.output)

    @require(None if telnet_tmux.available() else "tmux is not installed")
    def test_pasted_into_a_terminal(self):
        for name, lines in self.SCRIPTS:
            with self.subTest(name):
                received = []
                peer = self.serve(received)
                keys = os.path.join(self.local, f"keys-{len(lines)}")
                with open(keys, "w") as f:
                    f.write("".join(line + "\n" for line in lines) + "quit\n")
                with telnet_tmux.TmuxPane([program_path("ferrix"), peer.host, "-a"],
                                          keys + ".status") as pane:
                    pane.wait_for("230 logged in")
                    pane.paste(keys)
                    self.assertEqual(pane.exit_code(60), 0)
                    self.check(peer, received, lines, pane.screen())


def cpu_seconds(pid):
    """User and system CPU time a running process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class LineEnds(FerrixCase):
    def test_lines_ended_by_lf_alone_are_lines_of_their_own(self):
        def script(c):
            c.send("220-welcome\n220 ready\r\n")
            c.expect("user", timeout=5)  # at once: the greeting has ended
            c.send("331-pass\n331 please\n")
            c.expect("pass", timeout=5)
            c.reply("230 in")
            # The last name's CR comes just before the close: nothing can follow it.
            c.transfer("nlst", b"a\nb\r\nc\r")
            for name in "abc":
                c.transfer("retr", name.upper().encode(), expect_arg=name)
            c.serve_quit()

        peer, s = self.start(script, "-a")
        s.until(r"^220-welcome\n220 ready\n331-pass\n331 please\n")
        s.until(r"^230 in$")
        s.do("prompt", r"^Prompt off$")
        s.do("mget", r"^Opening c$")
        s.until(r"^226 ")
        self.quit_and_finish(peer, s)
        self.assertEqual(self.local_names(), ["a", "b", "c"])

    def test_listing_lines_the_pager_and_a_last_line_without_its_end(self):
        fifty = "".join(f"line {i:02d}\r\n" for i in range(1, 51)).encode()

        def script(c):
            c.login()
            c.transfer("retr", b"first\r\nno line end", expect_arg="tail.txt")
            c.transfer("list", b"drwxr-xr-x 2 0 0 4096 Jan 1 00:00 only")
            c.transfer("retr", fifty, expect_arg="fifty.txt")
            c.serve_quit()

        peer, s = self.start(script, "-a")
        s.until(r"^230 ")
        # A listing that ends without a line end gets one before the reply.
        s.do("cat tail.txt", r"^first\nno line end\n226 transfer complete$")
        s.do("dir", r"^drwxr-xr-x 2 0 0 4096 Jan 1 00:00 only\n226 transfer complete$")
        # The pager stops after every 24 lines, and nowhere else.
        s.do("more", r"^More on$")
        start = s.mark
        s.do("cat fifty.txt", r"^More / <esc>$")
        s.send(" ")
        s.until(r"^More / <esc>$")
        s.send(" ")
        s.until(r"^226 transfer complete$")
        shown = s.since(start)
        self.assertEqual(shown.count("More / <esc>"), 2, shown)
        self.assertIn("line 24\nMore / <esc>\nline 25\n", shown)
        self.assertIn("line 48\nMore / <esc>\nline 49\nline 50\n226 ", shown)
        self.assertEqual(s.quit(), 0)
        peer.finish()

    def test_lone_cr_waits_for_the_next_byte_asleep(self):
        cpu = []

        def script(c):
            c.send("220 hi\r")
            time.sleep(0.5)  # the CR has been read and its wait begun
            before = cpu_seconds(s.program.proc.pid)
            time.sleep(4)
            cpu.append(cpu_seconds(s.program.proc.pid) - before)
            c.send("\n")
            c.expect("user")
            c.reply("331 pass")
            c.expect("pass")
            c.reply("230 in")
            c.serve_quit()

        peer, s = self.start(script, "-a")
        s.until(r"^230 in$")
        self.quit_and_finish(peer, s)
        self.assertLess(cpu[0], 0.1)

    def test_last_line_that_comes_with_the_close_is_the_reply(self):
        def script(c):
            # Corked, the data waits for the close, and the FIN goes with it in one segment.
            c.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
            c.send("220 hi\r\n221 bye\n")
            c.sock.shutdown(socket.SHUT_WR)
            c.line()  # ferrix answers the greeting with "user" and then notices the close

        peer, s = self.start(script, "-a")
        self.assertEqual(s.program.wait(20), 4)  # the server went away during the login
        peer.finish()
        self.assertEqual(s.program.errors, f"ferrix: {peer.host}: connection closed by the server\n")
        self.assertIn("220 hi\n", s.output)
        self.assertRegex(s.output, r"(?m)^221 bye$")
        self.assertNotIn("599", s.output)


class Transfers(FerrixCase):
    def test_refused_retr_leaves_no_new_file_and_an_old_one_as_it_was(self):
        self.make_local("old.txt", b"old content")

        def script(c):
            c.login()
            for _ in range(2):
                c.accept_port()
                c.expect("retr")
                c.reply("550 no such file")
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("get x", r"^550 no such file$")
        s.do("get old.txt", r"^550 no such file$")
        self.quit_and_finish(peer, s)
        self.assertEqual(self.local_names(), ["old.txt"])
        self.assertEqual(self.local_file("old.txt"), b"old content")
        self.assertNotIn("Bytes =", s.output)

    def test_ren_sends_rnto_only_after_rnfr_asks_for_it(self):
        def script(c):
            c.login()
            c.expect("rnfr")
            c.reply("550 missing: no such file")
            c.expect("rnfr")
            c.reply("350 ready for the new name")
            self.assertEqual(c.expect("rnto"), "new")
            c.reply("250 renamed")
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("ren missing new", r"^550 missing")
        s.do("ren old new", r"^250 renamed$")
        c = self.quit_and_finish(peer, s)
        self.assertEqual(c.commands[2:], [("rnfr", "missing"), ("rnfr", "old"), ("rnto", "new"),
                                          ("quit", "")])

    def test_mget_stops_at_a_refused_file(self):
        def script(c):
            c.login()
            c.transfer("nlst", b"a.txt\r\nb.txt\r\nc.txt\r\n")
            c.transfer("retr", b"A", expect_arg="a.txt")
            c.accept_port()
            c.expect("retr")
            c.reply("550 b is gone")
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("prompt", r"^Prompt off$")
        s.do("mget *", r"^550 b is gone\nList aborted$")
        c = self.quit_and_finish(peer, s)
        self.assertNotIn(("retr", "c.txt"), c.commands)
        self.assertEqual(self.local_names(), ["a.txt"])  # the refused one leaves no file

    def test_listed_names_choose_only_files_here(self):
        names = ["../evil.txt", "/abs/dir/x.txt", "..\\back.txt", "sub/", "..", "a b", "ok.txt",
                 "x\x1b]0;PWN\x07", "bell\x07name", "del\x7f", "Long-Name-" + "q" * 290 + ".text"]

        def script(c):
            c.login()
            c.transfer("nlst", "".join(n + "\r\n" for n in names).encode() + b"last-no-crlf\n")
            # A name longer than a line of 255 characters comes as two names.
            for name in ["../evil.txt", "/abs/dir/x.txt", "..\\back.txt", "a", "ok.txt",
                         names[-1][:250], names[-1][255:], "last-no-crlf"]:  # cut to 255 with "retr "
                c.transfer("retr", name.encode(), expect_arg=name)
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("prompt", r"^Prompt off$")
        s.do("mget", r"^Unable to open sub/$")
        s.until(r"^Unable to open \.\.$")
        s.until(r"^Opening b$")
        for _ in range(3):  # no local name holds a control character
            s.until(r"^Unable to open ")
        s.until(r"^Opening last-no-$")
        s.until(r"^226 transfer complete$")
        self.quit_and_finish(peer, s)
        self.assertEqual(self.local_names(), sorted(
            ["b", "back.txt", "evil.txt", "last-no-", "Long-Nam", "qqqqqqqq.tex", "ok.txt",
             "x.txt"]))
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.local), "evil.txt")))
        self.assertEqual(self.local_file("b"), b"a")  # "a b": remote a, stored as b

    def test_ctrl_c_during_a_transfer_sends_the_abort_sequence(self):
        state = {}

        def script(c):
            c.login()
            port = c.accept_port()
            c.expect("retr")
            c.reply("150 here it comes, slowly")
            data = c.connect_data(port)
            for _ in range(400):
                data.sendall(b"z" * 1000)
                if c.sock in __import__("select").select([c.sock], [], [], 0.05)[0]:
                    break
            verb, _ = c.command()
            state["verb"] = verb
            state["urgent"] = c.urgent
            state["raw_tail"] = c.raw[-9:]
            c.reply("426 transfer aborted")
            data.close()
            c.reply("226 abort successful")
            c.expect("pwd")
            c.reply('257 "/"')
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("get big", r"^150 here it comes")
        time.sleep(0.5)
        sent = time.monotonic()
        s.send("\x03")
        s.until(r"^Bytes =")
        self.assertLess(time.monotonic() - sent, 3.0)
        # The break is shown, then both replies of the abort.
        s.until(r"^500 user break\n426 transfer aborted\n226 abort successful$")
        s.do("pwd", r'^257 "/"$')
        self.quit_and_finish(peer, s)
        self.assertNotIn("Unable to write", s.output)  # the disk is not full
        # RFC 959: Telnet IP and Synch, then the command.
        self.assertEqual(state["urgent"], b"\xff")
        self.assertEqual(state["raw_tail"], b"\xff\xf4\xf2abor\r\n")
        self.assertEqual(state["verb"], "\xff\xf4\xf2abor")  # the urgent IAC taken out
        self.assertLess(os.path.getsize(self.local_path("big")), 400_000)

    def test_escape_at_the_pager_waits_for_the_aborts_late_reply(self):
        def script(c):
            c.login()
            port = c.accept_port()
            c.expect("list")
            c.reply("150 listing")
            data = c.connect_data(port)
            data.sendall(b"".join(b"entry %d\r\n" % i for i in range(60)))
            data.close()
            c.command()  # the abort
            c.reply("226 listing sent")
            time.sleep(0.5)  # the abort's own reply comes late
            c.reply("225 nothing to abort")
            c.expect("pwd")
            c.reply('257 "/"')
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("more", r"^More on$")
        s.do("dir", r"^More / <esc>$")
        s.send("\x1bpwd\n")  # the next command typed ahead
        s.until(r'^257 "/"$')
        self.assertRegex(s.output, r"\n226 listing sent\n225 nothing to abort\nftp>pwd\n257 ")
        self.quit_and_finish(peer, s)

    def test_ctrl_c_stops_a_put_to_a_slow_server_at_once(self):
        # The server takes 64 KiB every 50 ms: the sends mostly find no room and wait.
        size = 64 << 20
        with open(self.local_path("big.bin"), "wb") as f:
            f.truncate(size)
        state = {"got": 0}

        def script(c):
            c.login()
            c.expect("type")
            c.reply("200 image")
            port = c.accept_port()
            c.expect("stor")
            c.reply("150 send it")
            data = c.connect_data(port)
            while chunk := data.recv(65536):
                state["got"] += len(chunk)
                time.sleep(0.05)
            state["verb"], _ = c.command()
            c.reply("426 transfer aborted")
            data.close()
            c.reply("226 abort successful")
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("bin")
        s.do("put big.bin", r"^150 send it")
        time.sleep(1)
        sent = time.monotonic()
        s.send("\x03")
        s.until(r"^Bytes =\s+\d+")
        self.assertLess(time.monotonic() - sent, 3.0)
        s.until(r"^500 user break\n426 transfer aborted\n226 abort successful$")
        self.assertTrue(state["verb"].endswith("abor"))  # after the Telnet IP and Synch
        self.quit_and_finish(peer, s)
        self.assertLess(state["got"], size // 4)

    def test_server_that_never_connects_back(self):
        def script(c):
            c.login()
            c.accept_port()
            c.expect("retr")
            c.reply("150 will not connect")
            c.expect("pwd", timeout=30)
            c.reply('257 "/"')
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("get never", r"^150 will not connect$")
        time.sleep(0.5)
        s.send("\x03")
        s.do("pwd", r'^257 "/"$')
        self.quit_and_finish(peer, s)
        self.assertNotIn("Bytes =", s.output)

    def test_data_connection_reset_mid_transfer(self):
        def script(c):
            c.login()
            port = c.accept_port()
            c.expect("retr")
            c.reply("150 sending")
            data = c.connect_data(port)
            data.sendall(b"q" * 50000)
            time.sleep(0.2)
            data.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            data.close()
            c.data = None
            c.reply("426 connection reset")
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("get reset.bin", r"^426 connection reset$")
        self.quit_and_finish(peer, s)
        self.assertLessEqual(os.path.getsize(self.local_path("reset.bin")), 50000)

    def test_put_sends_the_file_in_pieces_and_mput_names_in_small_letters(self):
        payload = bytes(range(256)) * 300
        self.make_local("Data.Bin", payload)

        def script(c):
            c.login()
            c.expect("type")
            c.reply("200 image")
            state["put"] = c.receive_upload(expect_arg="remote.bin")
            state["mput"] = c.receive_upload(expect_arg="data.bin")
            c.serve_quit()

        state = {}
        peer, s = self.logged_in(script, "-a")
        s.do("bin")
        s.do("put Data.Bin remote.bin", r"^226 stored$")
        s.do("mput *.bin", r"^data\.bin$")
        s.send("y")
        s.until(r"^226 stored$")
        self.quit_and_finish(peer, s)
        self.assertEqual(state["put"], payload)
        self.assertEqual(state["mput"], payload)


def can_mount():
    return os.geteuid() == 0 and shutil.which("mount") is not None


@require(None if can_mount() else "needs root to mount a small tmpfs")
class DiskFull(FerrixCase):
    def test_disk_that_fills_during_get(self):
        full = os.path.join(self.local, "full")
        os.mkdir(full)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full],
                           capture_output=True)
        if r.returncode != 0:
            self.fail(f"cannot mount a tmpfs: {r.stderr.decode().strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", full])

        def script(c):
            c.login()
            port = c.accept_port()
            c.expect("retr")
            c.reply("150 a lot")
            data = c.connect_data(port)
            try:
                for _ in range(100):
                    data.sendall(b"d" * 10000)
            except OSError:
                pass
            c.command()  # the abort
            data.close()
            c.reply("426 aborted", "226 ok")
            c.expect("pwd")
            c.reply('257 "/"')
            c.serve_quit()

        peer, s = self.logged_in(script, "-a")
        s.do("lcd full", r"^Local directory is .*/full$")
        s.do("get huge.dat", r"^Unable to write huge\.dat$")
        s.until(r"^426 aborted\n226 ok$")  # the second reply shown before the prompt
        s.do("pwd", r'^257 "/"$')
        self.quit_and_finish(peer, s)


if __name__ == "__main__":
    unittest.main()
