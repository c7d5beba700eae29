#!/usr/bin/env python3
"""Hostile peers against tallowby-server on loopback, with figures.

Starts the service (a built tallowby-server) on a free loopback port and runs one or more attacks
against it while an ordinary peer keeps using it:

  slowloris  N connections each send one header line every INTERVAL seconds and never finish
             their request head; an ordinary peer fetches /up.php four times a second meanwhile.
  headers    N connections each send LINES header lines as fast as the service takes them; the
             service's resident memory is sampled throughout.
  captcha    a real client fetches its captcha, then FETCHES captcha fetches without a cookie
             follow from several threads, then the real client logs in with its code.
  body       N connections send a small request body one byte every INTERVAL seconds.

Prints what was tried and what held. Standard library only.
"""

import argparse
import hashlib
import http.client
import os
import re
import select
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

    def __init__(self, service, period=0.25, timeout=3.0):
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
            except OSError:
                self.failed += 1
            self.stopping.wait(max(0.0, self.period - (time.monotonic() - started)))

    def report(self):
        worst = max(self.latencies) if self.latencies else float("nan")
        return f"ordinary peer: {self.ok} answered, {self.failed} failed (timeout {self.timeout:g} s), slowest {worst:.3f} s"


def status_of(data):
    match = re.match(rb"HTTP/1\.[01] (\d{3})", data)
    return int(match.group(1)) if match else None


def trickle(service, args, opening, piece):
    """Sends `opening`, then `piece` every INTERVAL seconds until the service answers or closes, or
    SECONDS pass. Returns (seconds until the service gave up, its answer status) or None."""
    started = time.monotonic()
    try:
        sock = socket.create_connection((service.host, service.port))
        sock.sendall(opening)
        while time.monotonic() - started < args.seconds:
            readable, _, _ = select.select([sock], [], [], args.interval)
            if readable:
                answer = sock.recv(200)
                return time.monotonic() - started, status_of(answer)
            sock.sendall(piece)
    except OSError:
        return time.monotonic() - started, None
    return None


def report_cut(results, total):
    cut = sorted(r for r in results if r is not None)
    line = f"slow connections cut off by the service: {len(cut)} of {total}"
    if cut:
        statuses = sorted({str(status) for _, status in cut})
        line += f", after {cut[0][0]:.1f}-{cut[-1][0]:.1f} s, answer {'/'.join(statuses)}"
    print(line)


def run_threads(target, count, args_of=lambda i: ()):
    """Starts count threads of target (thread i gets args_of(i)), waits for all; returns the seconds taken."""
    started = time.monotonic()
    threads = [threading.Thread(target=target, args=args_of(i), daemon=True) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return time.monotonic() - started


def trickle_while_probed(service, args, opening_of, piece_of):
    """Runs args.connections trickling peers (peer i sends opening_of(i), then piece_of(i) again and
    again) while the prober fetches; reports when each was cut off and what the prober saw."""
    results = []
    lock = threading.Lock()

    def slow_peer(index):
        result = trickle(service, args, opening_of(index), piece_of(index))
        with lock:
            results.append(result)

    prober = Prober(service)
    prober.start()
    run_threads(slow_peer, args.connections, lambda i: (i,))
    prober.stopping.set()
    prober.join()
    report_cut(results, args.connections)
    print(prober.report())


def slowloris(service, args):
    print(f"== slowloris: {args.connections} connections, one header line every {args.interval:g} s, "
          f"for {args.seconds:g} s")
    trickle_while_probed(service, args, lambda i: b"GET /up.php HTTP/1.1\r\nHost: x\r\n",
                         lambda i: b"X-Slow-%d: 1\r\n" % i)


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


def slow_body(service, args):
    print(f"== slow body: {args.connections} connections send a 64-byte body one byte every "
          f"{args.interval:g} s, for {args.seconds:g} s")
    trickle_while_probed(service, args,
                         lambda i: b"POST /login HTTP/1.1\r\nHost: x\r\n"
                                   b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 64\r\n\r\n",
                         lambda i: b"u")


ATTACKS = {"slowloris": slowloris, "headers": header_flood, "captcha": captcha_flood, "body": slow_body}
DEFAULT_CONNECTIONS = {"slowloris": 8, "headers": 4, "captcha": 8, "body": 8}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("attack", choices=sorted(ATTACKS) + ["all"])
    parser.add_argument("--server", help="tallowby-server to run (default: the first built one under build*/)")
    parser.add_argument("--connections", type=int, help="hostile connections or threads (default per attack: "
                        + ", ".join(f"{k} {v}" for k, v in DEFAULT_CONNECTIONS.items()) + ")")
    parser.add_argument("--interval", type=float, default=4.0, help="seconds between a slow peer's sends (4)")
    parser.add_argument("--seconds", type=float, default=30.0, help="how long slow peers keep going (30)")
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
