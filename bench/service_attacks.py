#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Hostile peers against tallowby-server on loopback, with figures.

Starts the service (a built tallowby-server) on a free loopback port and runs one or more attacks
against it while an ordinary peer fetches /up.php once a second on a fresh connection; prints
what the ordinary peer saw (answered, failed, p50/p99/max latency) and the service's resident
memory (before, peak, after) for each:

  slowloris  N connections each send one header line every INTERVAL seconds and never finish
             their request head; one that the service cuts off is replaced at once, so N stay
             open for SECONDS.
  body       the same with a complete head and a 64-byte body sent one byte every INTERVAL s.
  idle       N connections that send nothing; one that the service closes is replaced at once.
  ab         ab -c 16 -n 20000 on /up.php without keep-alive (ab is in Debian's apache2-utils);
             prints ab's percentiles and the kernel's listen queue overflows meanwhile.
  headers    N connections each send LINES header lines as fast as the service takes them.
  captcha    a real client fetches its captcha, then FETCHES captcha fetches without a cookie
             follow from several threads, then the real client logs in with its code.
  captcha-spread  the same flood from ADDRESSES loopback addresses (127.0.x.y, each fetching as
             often as the service lets it), then the real client logs in with the code fetched
             before, and a new client fetches one and logs in with it.

Standard library only (and ab for its mode).
"""

import argparse
import hashlib
import http.client
import os
import re
import selectors
import shutil
import socket
import subprocess
import sys
import threading
import time

QQ = 10001
PASSWORD = "bench-password"
CODE = "BNCH"


def find_server(root):
    for build in sorted(os.listdir(root)):
        if build.startswith("build"):
            path = os.path.join(root, build, "src", "server", "tallowby-server")
            if os.access(path, os.X_OK):
                return path
    return None


class Service:
    def __init__(self, path, extra):
        args = [path, "--port", "0", "--captcha", CODE, "--seed", "1",
                "--add-account", f"{QQ}:{PASSWORD}"] + extra
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        match = re.match(r"listening on http://([^:]+):(\d+)", line)
        if not match:
            self.proc.kill()
            raise SystemExit(f"the service did not start: {line!r}")
        self.host, self.port = match.group(1), int(match.group(2))

    def memory_kib(self):
        """(VmRSS, VmHWM) of the service in KiB."""
        values = {}
        with open(f"/proc/{self.proc.pid}/status") as status:
            for line in status:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0])
        return values.get("VmRSS", 0), values.get("VmHWM", 0)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def login_digest(code):
    d1 = PASSWORD.encode()
    for _ in range(3):
        d1 = hashlib.md5(d1).digest()
    return hashlib.md5((d1.hex().upper() + code).encode()).hexdigest().upper()


class Prober(threading.Thread):
    """An ordinary peer: GET /up.php every PERIOD seconds on a new connection, TIMEOUT each."""

    def __init__(self, service, period=1.0, timeout=5.0):
        super().__init__(daemon=True)
        self.service, self.period, self.timeout = service, period, timeout
        self.ok, self.failed, self.latencies = 0, 0, []
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            started = time.monotonic()
            try:
                conn = http.client.HTTPConnection(self.service.host, self.service.port, timeout=self.timeout)
                conn.request("GET", "/up.php")
                response = conn.getresponse()
                response.read()
                conn.close()
                if response.status == 200:
                    self.ok += 1
                    self.latencies.append(time.monotonic() - started)
                else:
                    self.failed += 1
            except (OSError, http.client.HTTPException):
                self.failed += 1
            self.stopping.wait(max(0.0, self.period - (time.monotonic() - started)))

    def stop(self):
        self.stopping.set()
        self.join()

    def report(self):
        if not self.latencies:
            return f"ordinary peer: 0 answered, {self.failed} failed (timeout {self.timeout:g} s)"
        ms = sorted(x * 1000 for x in self.latencies)
        p50 = ms[len(ms) // 2]
        p99 = ms[min(len(ms) - 1, (len(ms) * 99 + 99) // 100 - 1)]
        return (f"ordinary peer: {self.ok} answered, {self.failed} failed (timeout {self.timeout:g} s); "
                f"p50 {p50:.1f} ms, p99 {p99:.1f} ms, max {ms[-1]:.1f} ms")


class MemorySampler(threading.Thread):
    """The service's resident memory, sampled every PERIOD seconds while an attack runs."""

    def __init__(self, service, period=0.25):
        super().__init__(daemon=True)
        self.service, self.period = service, period
        self.before = service.memory_kib()[0]
        self.peak = self.before
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            self.peak = max(self.peak, self.service.memory_kib()[0])
            self.stopping.wait(self.period)

    def stop(self):
        self.stopping.set()
        self.join()

    def report(self):
        after = self.service.memory_kib()[0]
        return (f"service RSS: {self.before / 1024:.1f} MiB before, peak {max(self.peak, after) / 1024:.1f} MiB, "
                f"{after / 1024:.1f} MiB after")


def status_of(data):
    match = re.match(rb"HTTP/1\.[01] (\d{3})", data)
    return int(match.group(1)) if match else None


class SlowPeers:
    """N connections kept open on one thread for SECONDS: each sends `opening`, then `piece` every
    INTERVAL seconds (nothing when piece is None); one that the service answers or closes is
    counted and replaced at once."""

    def __init__(self, service, args, opening, piece):
        self.service, self.args, self.opening, self.piece = service, args, opening, piece
        self.cut = []          # (seconds it lived, answer status or None)
        self.opened = 0
        self.refused = 0       # connections that could not be made

    def connect(self, selector, now):
        try:
            sock = socket.create_connection((self.service.host, self.service.port), timeout=5)
            sock.setblocking(False)
            if self.opening:
                sock.send(self.opening)
        except OSError:
            self.refused += 1
            return
        self.opened += 1
        selector.register(sock, selectors.EVENT_READ, {"started": now, "next": now + self.args.interval})

    def run(self):
        selector = selectors.DefaultSelector()
        started = time.monotonic()
        end = started + self.args.seconds
        for _ in range(self.args.connections):
            self.connect(selector, started)
        while True:
            now = time.monotonic()
            if now >= end:
                break
            for key, _ in selector.select(timeout=0.1):
                sock, state = key.fileobj, key.data
                try:
                    answer = sock.recv(200)
                except OSError:
                    answer = b""
                selector.unregister(sock)
                sock.close()
                self.cut.append((time.monotonic() - state["started"], status_of(answer)))
                self.connect(selector, time.monotonic())
            now = time.monotonic()
            for key in list(selector.get_map().values()):
                state = key.data
                if self.piece is not None and now >= state["next"]:
                    state["next"] = now + self.args.interval
                    try:
                        key.fileobj.send(self.piece)
                    except OSError:
                        pass
        for key in list(selector.get_map().values()):
            key.fileobj.close()
        selector.close()

    def report(self):
        line = (f"{self.args.connections} kept open for {self.args.seconds:g} s: {self.opened} connections made, "
                f"{len(self.cut)} cut off by the service")
        if self.cut:
            lives = sorted(life for life, _ in self.cut)
            statuses = {}
            for _, status in self.cut:
                statuses[status] = statuses.get(status, 0) + 1
            line += (f" after {lives[0]:.1f}-{lives[-1]:.1f} s ("
                     + ", ".join(f"{count} x {status or 'no answer'}" for status, count in
                                 sorted(statuses.items(), key=lambda item: str(item[0]))) + ")")
        if self.refused:
            line += f"; {self.refused} connects failed"
        return line


def slow_peers_while_probed(service, args, opening, piece):
    peers = SlowPeers(service, args, opening, piece)
    memory = MemorySampler(service)
    prober = Prober(service)
    memory.start()
    prober.start()
    peers.run()
    prober.stop()
    memory.stop()
    print(peers.report())
    print(prober.report())
    print(memory.report())


def run_threads(target, count, args_of=lambda i: ()):
    """Starts count threads of target (thread i gets args_of(i)), waits for all; returns the seconds taken."""
    started = time.monotonic()
    threads = [threading.Thread(target=target, args=args_of(i), daemon=True) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.monotonic() - started


def slowloris(service, args):
    print(f"== slowloris: {args.connections} connections, one header line every {args.interval:g} s, "
          f"for {args.seconds:g} s")
    slow_peers_while_probed(service, args, b"GET /up.php HTTP/1.1\r\nHost: x\r\n", b"X-Slow: 1\r\n")


def slow_body(service, args):
    print(f"== slow body: {args.connections} connections send a 64-byte body one byte every "
          f"{args.interval:g} s, for {args.seconds:g} s")
    slow_peers_while_probed(service, args,
                            b"POST /login HTTP/1.1\r\nHost: x\r\n"
                            b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 64\r\n\r\n",
                            b"u")


def idle(service, args):
    print(f"== idle: {args.connections} connections that send nothing, for {args.seconds:g} s")
    slow_peers_while_probed(service, args, b"", None)


def listen_overflows():
    """The kernel's count of connections dropped because a listen queue was full (all sockets)."""
    with open("/proc/net/netstat") as netstat:
        lines = netstat.read().splitlines()
    for names, values in zip(lines[::2], lines[1::2]):
        if names.startswith("TcpExt:"):
            table = dict(zip(names.split()[1:], values.split()[1:]))
            return int(table.get("ListenOverflows", 0))
    return 0


def apache_bench(service, args):
    requests = args.requests
    print(f"== ab -c 16 -n {requests} without keep-alive on /up.php")
    if not shutil.which("ab"):
        print("ab is not installed (Debian: apache2-utils); skipped")
        return
    memory = MemorySampler(service)
    memory.start()
    overflows = listen_overflows()
    run = subprocess.run(["ab", "-c", "16", "-n", str(requests), "-r",
                          f"http://{service.host}:{service.port}/up.php"],
                         capture_output=True, text=True)
    overflows = listen_overflows() - overflows
    memory.stop()
    wanted = ("Complete requests", "Failed requests", "Non-2xx", "Requests per second", "Time per request")
    for line in run.stdout.splitlines():
        if line.startswith(wanted) and "across all" not in line:
            print(line.strip())
    percentiles = run.stdout.split("Percentage of the requests served within a certain time (ms)")
    if len(percentiles) > 1:
        print("ms: " + ", ".join(" ".join(line.split()) for line in percentiles[1].strip().splitlines()))
    if run.returncode != 0:
        print(f"ab failed: {run.stderr.strip()}")
    print(f"listen queue overflows meanwhile (whole machine): {overflows}")
    print(memory.report())


def header_flood(service, args):
    print(f"== header flood: {args.connections} connections of {args.lines} header lines each")
    line = b"X-Flood: " + b"a" * 40 + b"\r\n"
    results = []
    lock = threading.Lock()
    rss_before, _ = service.memory_kib()
    peak = [rss_before]
    done = threading.Event()

    def sampler():
        while not done.is_set():
            peak[0] = max(peak[0], service.memory_kib()[0])
            time.sleep(0.05)

    def flooder():
        sent = 0
        answer = b""
        try:
            sock = socket.create_connection((service.host, service.port))
            sock.sendall(b"GET /up.php HTTP/1.1\r\nHost: x\r\n")
            chunk = line * 1000
            while sent < args.lines:
                sock.sendall(chunk)
                sent += 1000
            sock.sendall(b"\r\n")
            sock.settimeout(30)
            answer = sock.recv(200)
        except OSError:
            try:
                answer = sock.recv(200)
            except OSError:
                pass
        with lock:
            results.append((sent, status_of(answer)))

    sampling = threading.Thread(target=sampler, daemon=True)
    sampling.start()
    elapsed = run_threads(flooder, args.connections)
    time.sleep(0.5)
    done.set()
    sampling.join()
    rss_after, hwm = service.memory_kib()
    for sent, status in results:
        print(f"connection: {sent} lines sent before the service answered or closed; answer {status}")
    print(f"service RSS: {rss_before / 1024:.1f} MiB before, peak {max(peak[0], hwm) / 1024:.1f} MiB, "
          f"{rss_after / 1024:.1f} MiB after ({elapsed:.1f} s)")
    prober = Prober(service)
    prober.start()
    time.sleep(1)
    prober.stopping.set()
    prober.join()
    print(prober.report())


def captcha_flood(service, args):
    print(f"== captcha flood: {args.fetches} captcha fetches without a cookie from {args.connections} threads")
    real = http.client.HTTPConnection(service.host, service.port, timeout=10)
    real.request("GET", "/getimage")
    response = real.getresponse()
    response.read()
    cookie = response.getheader("Set-Cookie").split(";")[0]
    statuses = {}
    lock = threading.Lock()
    per_thread = args.fetches // args.connections

    def flooder():
        conn = http.client.HTTPConnection(service.host, service.port, timeout=10)
        for _ in range(per_thread):
            try:
                conn.request("GET", "/getimage")
                reply = conn.getresponse()
                reply.read()
                status = reply.status
            except (OSError, http.client.HTTPException):
                conn.close()
                conn = http.client.HTTPConnection(service.host, service.port, timeout=10)
                status = "error"
            with lock:
                statuses[status] = statuses.get(status, 0) + 1

    elapsed = run_threads(flooder, args.connections)
    print("flood answers: " + ", ".join(f"{count} x {status}" for status, count in sorted(statuses.items(), key=str))
          + f" in {elapsed:.2f} s")
    body = f"u={QQ}&p={login_digest(CODE)}&verifycode={CODE}&aid=15000101&from_ui=1"
    real = http.client.HTTPConnection(service.host, service.port, timeout=10)
    real.request("POST", "/login", body, {"Cookie": cookie, "Content-Type": "application/x-www-form-urlencoded"})
    page = real.getresponse().read()
    held = "登陆成功".encode("gbk") in page
    print(f"real login with the code fetched before the flood: {'succeeded' if held else 'FAILED'}")


def spread_flood(service, args):
    print(f"== captcha flood from {args.addresses} loopback addresses, {args.per_address} fetches each")
    real = http.client.HTTPConnection(service.host, service.port, timeout=10)
    real.request("GET", "/getimage")
    response = real.getresponse()
    response.read()
    cookie = response.getheader("Set-Cookie").split(";")[0]
    statuses = {}
    lock = threading.Lock()
    request = b"GET /getimage HTTP/1.1\r\nHost: x\r\n\r\n"

    def flooder(index):
        source = f"127.{1 + index // 65025}.{1 + index // 255 % 255}.{1 + index % 255}"
        counted = {}
        left = args.per_address
        while left > 0:
            batch = min(left, 90)
            left -= batch
            try:
                sock = socket.socket()
                sock.bind((source, 0))
                sock.connect((service.host, service.port))
                sock.sendall(request * (batch - 1) + b"GET /getimage HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                sock.settimeout(10)
                data = b""
                while True:
                    chunk = sock.recv(65536)
                    if not chunk:
                        break
                    data += chunk
                sock.close()
                for status in re.findall(rb"HTTP/1\.1 (\d{3})", data):
                    counted[int(status)] = counted.get(int(status), 0) + 1
            except OSError:
                counted["error"] = counted.get("error", 0) + 1
        with lock:
            for status, count in counted.items():
                statuses[status] = statuses.get(status, 0) + count

    memory = MemorySampler(service)
    memory.start()
    elapsed = run_threads(flooder, args.addresses, lambda i: (i,))
    memory.stop()
    print("flood answers: " + ", ".join(f"{count} x {status}" for status, count in sorted(statuses.items(), key=str))
          + f" in {elapsed:.2f} s")
    body = f"u={QQ}&p={login_digest(CODE)}&verifycode={CODE}&aid=15000101&from_ui=1"
    # A new client first: a login uses up its code and so frees a place in the book.
    fresh = http.client.HTTPConnection(service.host, service.port, timeout=10)
    fresh.request("GET", "/getimage")
    response = fresh.getresponse()
    response.read()
    if response.status != 200:
        print(f"a new client's fetch after the flood: {response.status}; its login cannot be tried")
    else:
        fresh_cookie = response.getheader("Set-Cookie").split(";")[0]
        fresh.request("POST", "/login", body, {"Cookie": fresh_cookie,
                                               "Content-Type": "application/x-www-form-urlencoded"})
        held = "登陆成功".encode("gbk") in fresh.getresponse().read()
        print(f"a new client's fetch after the flood: 200; its login {'succeeded' if held else 'FAILED'}")
    real = http.client.HTTPConnection(service.host, service.port, timeout=10)
    real.request("POST", "/login", body, {"Cookie": cookie, "Content-Type": "application/x-www-form-urlencoded"})
    held = "登陆成功".encode("gbk") in real.getresponse().read()
    print(f"real login with the code fetched before the flood: {'succeeded' if held else 'FAILED'}")
    print(memory.report())


ATTACKS = {"slowloris": slowloris, "body": slow_body, "idle": idle, "ab": apache_bench, "headers": header_flood,
           "captcha": captcha_flood, "captcha-spread": spread_flood}
DEFAULT_CONNECTIONS = {"slowloris": 300, "body": 300, "idle": 300, "ab": 16, "headers": 4, "captcha": 8,
                       "captcha-spread": 0}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("attack", choices=sorted(ATTACKS) + ["all"])
    parser.add_argument("--server", help="tallowby-server to run (default: the first built one under build*/)")
    parser.add_argument("--connections", type=int, help="hostile connections or threads (default per attack: "
                        + ", ".join(f"{k} {v}" for k, v in DEFAULT_CONNECTIONS.items()) + ")")
    parser.add_argument("--interval", type=float, default=4.0, help="seconds between a slow peer's sends (4)")
    parser.add_argument("--seconds", type=float, default=60.0, help="how long slow and idle peers keep going (60)")
    parser.add_argument("--requests", type=int, default=20000, help="requests of the ab run (20000)")
    parser.add_argument("--addresses", type=int, default=560, help="loopback addresses of the spread flood (560)")
    parser.add_argument("--per-address", type=int, default=120, help="fetches per address of the spread flood (120)")
    parser.add_argument("--lines", type=int, default=3_000_000, help="header lines per flood connection")
    parser.add_argument("--fetches", type=int, default=4400, help="captcha fetches in the flood")
    parser.add_argument("--server-arg", action="append", default=[],
                        help="an extra argument for tallowby-server (repeatable), e.g. --server-arg=--workers=8")
    args = parser.parse_args()
    server = args.server or find_server(root)
    if not server:
        raise SystemExit("service_attacks.py: no tallowby-server found; build it or pass --server PATH")
    chosen = sorted(ATTACKS) if args.attack == "all" else [args.attack]
    connections = args.connections
    for name in chosen:
        args.connections = connections or DEFAULT_CONNECTIONS[name]
        service = Service(server, args.server_arg)
        print(f"tallowby-server {' '.join(args.server_arg)} at {service.host}:{service.port}")
        try:
            ATTACKS[name](service, args)
        finally:
            service.stop()


if __name__ == "__main__":
    sys.exit(main())
