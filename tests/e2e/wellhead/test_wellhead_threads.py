"""wellhead serve --threads: clients of many networks at once get the replies one thread gives,
the limits of one client's network hold as they do with one thread, and SIGHUP swaps the index
for every thread while queries go on."""
import os
import shutil
import signal
import tempfile
import threading
import unittest

from harness.wellhead_server import (ArdpClient, WellheadServer, build_index, header, parse_header,
                                     parse_links, request_text)

HOST = "ftp.threads.test"
# Clients each in a network (/24) of its own: spread over the shards.
NETWORKS = [f"127.0.{n}.1" for n in range(1, 33)]
# Replies at the speed of loopback: the byte rates are not what these tests look at.
FAST = ["--destination-rate", "100000000", "--total-rate", "400000000"]
QUERIES = [("file01", "S"), ("file0042.tar", "="), (r"^file00[0-9]7", "R"), ("FILE01", "C"),
           ("nothing-like-it", "=")]


def write_listing(path, names):
    with open(path, "w") as f:
        f.write("/pub:\n")
        for i, name in enumerate(names):
            f.write(f"-rw-r--r-- 1 ftp ftp {100 + i} Mar  4  1993 {name}\n")


class ThreadedServerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="wellhead-threads-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.listing = os.path.join(self.tmp, "ls-lR")
        write_listing(self.listing, [f"file{i:04}.tar" for i in range(2000)])
        self.index = os.path.join(self.tmp, "index.db")
        build_index(self.index, ["--host", HOST, self.listing])

    def run_clients(self, port, work):
        """work(client, number) in a thread per network, at once; what each returned."""
        results, errors = [None] * len(NETWORKS), []

        def one(i):
            client = ArdpClient(port, NETWORKS[i])
            try:
                results[i] = work(client, i)
            except Exception as e:  # handed to the test below
                errors.append(e)
            finally:
                client.close()
        threads = [threading.Thread(target=one, args=(i,)) for i in range(len(NETWORKS))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(120)
        self.assertEqual(errors, [])
        return results

    def test_many_networks_at_once_get_what_one_thread_gives(self):
        with WellheadServer(self.index, ["--threads", "1"] + FAST) as one:
            client = ArdpClient(one.port)
            expected = [client.query(t, m, max_hits=200) for t, m in QUERIES]
            client.close()
        self.assertEqual([len(parse_links(r)) for r in expected], [100, 1, 10, 100, 0])
        with WellheadServer(self.index, ["--threads", "4"] + FAST) as server:
            got = self.run_clients(server.port, lambda c, i: [c.query(t, m, max_hits=200)
                                                              for t, m in QUERIES * 3])
            self.assertTrue(server.alive(), server.errors)
        for replies in got:
            self.assertEqual(replies, expected * 3)

    def test_the_limits_of_one_network_hold_as_with_one_thread(self):
        # A burst from one address beyond its share of the queue is told to back off, and every
        # query of it is answered in the end; an address of another network is not held up.
        def burst(server, addresses):
            clients = [ArdpClient(server.port, a) for a in addresses]
            os.kill(server.proc.pid, signal.SIGSTOP)
            for i, c in enumerate(clients):
                c.send(header(0x200 + i, 1, 1, 0) + request_text("file01", "S"))
            os.kill(server.proc.pid, signal.SIGCONT)
            backoffs = 0
            for i, c in enumerate(clients):
                # Each request gets a reply or a backoff; a loaded machine may take a while
                # to send the first of them, so only what follows it is read by quiet.
                first = c.receive(20)
                self.assertIsNotNone(first, f"nothing came for request {i} of the burst")
                for d in [first] + c.receive_all(0.3):
                    _, cid, seq, _, _, backoff = parse_header(d)
                    if seq == 0 and cid == 0x200 + i:
                        backoffs += 1
            for c in clients:
                self.assertEqual(len(parse_links(c.query("file01", "S"))), 100)
                c.close()
            return backoffs

        backoffs = {}
        for threads in ("1", "4"):
            args = ["--threads", threads, "--client-queued", "2", "--backoff", "1"] + FAST
            with WellheadServer(self.index, args) as server:
                backoffs[threads] = burst(server, ["127.0.9.1"] * 12)
                self.assertEqual(burst(server, ["127.0.10.1"]), 0)
        self.assertGreater(backoffs["1"], 0)
        self.assertEqual(backoffs["4"], backoffs["1"])

    def test_sighup_swaps_the_index_for_every_thread_while_queries_go_on(self):
        with WellheadServer(self.index, ["--threads", "4"] + FAST) as server:
            stop = threading.Event()
            seen = []

            def keep_asking(client, i):
                counts = set()
                while not stop.is_set():
                    counts.add(len(parse_links(client.query("file20", "S"))))
                return counts

            runner = threading.Thread(target=lambda: seen.extend(
                self.run_clients(server.port, keep_asking)))
            runner.start()
            try:
                write_listing(self.listing, [f"file{i:04}.tar" for i in range(2100)] + ["fresh.txt"])
                build_index(self.index, ["--host", HOST, self.listing])
                start = len(server.lines)
                server.signal(signal.SIGHUP)
                server.wait_line(r"^reloaded: 2101 entries", start=start, timeout=60)
                # From the swap on, every thread answers from the new index.
                found = self.run_clients(server.port, lambda c, i: parse_links(c.query("fresh.txt", "=")))
            finally:
                stop.set()
                runner.join(120)
            self.assertTrue(server.alive(), server.errors)
        self.assertEqual(found, [[(HOST, "/pub/fresh.txt", "2200", "-rw-r--r--", "19930304000000Z")]]
                         * len(NETWORKS))
        # Every query was answered whole, from the old index or the new one.
        self.assertEqual(len(seen), len(NETWORKS))
        for counts in seen:
            self.assertTrue(counts <= {0, 100}, counts)


if __name__ == "__main__":
    unittest.main()
