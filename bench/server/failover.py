#!/usr/bin/env python3
# One server process killed under load behind nginx, run by hand: a trial deployment
# (deploy/trial.sh: PostgreSQL, N processes, nginx), clients through nginx each playing a player
# of their own (point additions, logins, scores, the friends' board), one process SIGKILLed
# midway. Prints what the clients saw around the kill, and checks every player's balance
# afterwards: every acknowledged addition counted, none counted twice.
#   bench/server/failover.py [--processes 4] [--clients 48] [--seconds 12] [--kill-at 5]
import argparse
import hashlib
import http.client
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--processes", type=int, default=4)
parser.add_argument("--clients", type=int, default=48)
parser.add_argument("--seconds", type=float, default=12)
parser.add_argument("--kill-at", type=float, default=5)
args = parser.parse_args()
root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
trial = os.path.join(root, "deploy", "trial.sh")
work = tempfile.mkdtemp(prefix="bonbon-failover-")
subprocess.run([trial, "start", work, "--processes", str(args.processes)], check=True)
try:
    env = dict(line.strip().split("=", 1) for line in open(os.path.join(work, "env")))
    secret = env["BONBON_APP_SECRET"]
    port = int(open(os.path.join(work, "port")).read())
    pids = [int(p) for p in open(os.path.join(work, "pids")).read().split()]

    def sign(*fields):
        return hashlib.sha1(("12" + "".join(fields) + secret).encode()).hexdigest()

    def call(connection, method, path, body=None):
        """(status, err_code) of one request; status 0 when no reply came."""
        try:
            headers = {"Content-Type": "application/x-www-form-urlencoded"} if body else {}
            connection.request(method, path, body=body, headers=headers)
            reply = connection.getresponse()
            data = reply.read()
            try:
                code = json.loads(data).get("err_code", "")
            except ValueError:
                code = ""
            return reply.status, code
        except (OSError, http.client.HTTPException):
            connection.close()
            return 0, ""

    start = time.monotonic()
    until = start + args.seconds
    events = []  # (time, kind, ok)
    lock = threading.Lock()
    players = []

    def client(index):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        status, _ = 0, ""
        while status != 200:
            connection.request("GET", "/api/v1/app/12/user/new")
            reply = connection.getresponse()
            status = reply.status
            user = json.loads(reply.read())["data"]["result"]["id"]
        acked = unknown = 0
        step = 0
        while time.monotonic() < until:
            step += 1
            kind = step % 4
            if kind == 0:
                status, code = call(connection, "GET", "/api/v1/app/purchase/point/add?user_id=%s"
                                    "&point=5&hash_key=%s" % (user, sign(user, "5")))
                name = "point/add"
                if status == 200 and code == "0":
                    acked += 1
                else:
                    unknown += 1
            elif kind == 1:
                status, code = call(connection, "GET", "/api/v1/app/user/login?l=US&user_id=" + user)
                name = "login"
            elif kind == 2:
                score = str(step)
                status, code = call(connection, "POST", "/api/v1/ranking/register?",
                                    "ranking_id=1001&user_id=%s&score=%s&hash_key=%s"
                                    % (user, score, sign(user, score)))
                name = "ranking/register"
            else:
                status, code = call(connection, "POST", "/api/v1/ranking/12/index?",
                                    "ranking_id=1001&from=1&to=20&limit=20&user_id=%s&hash_key=%s"
                                    % (user, sign("1001")))
                name = "ranking/index"
            with lock:
                events.append((time.monotonic() - start, name, status, code))
        with lock:
            players.append((user, acked, unknown))

    threads = [threading.Thread(target=client, args=(i,)) for i in range(args.clients)]
    for thread in threads:
        thread.start()
    time.sleep(args.kill_at)
    victim = pids[0]
    killed_at = time.monotonic() - start
    os.kill(victim, signal.SIGKILL)
    for thread in threads:
        thread.join()

    # The balance of every player, read back through nginx.
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    lost = doubled = 0
    for user, acked, unknown in players:
        connection.request("GET", "/api/v1/app/user/login?l=US&user_id=" + user)
        balance = json.loads(connection.getresponse().read())["data"]["result"]["free_point"]
        if balance < 5 * acked:
            lost += 1
        if balance > 5 * (acked + unknown):
            doubled += 1

    failed = [e for e in events if not (e[2] == 200 and e[3] == "0")]
    print("requests: %d in %.1f s (%.0f/s), %d clients, %d processes; process %d killed at %.2f s"
          % (len(events), args.seconds, len(events) / args.seconds, args.clients, args.processes,
             victim, killed_at))
    print("failed replies: %d" % len(failed))
    kinds = {}
    for e in failed:
        key = "%s: %s" % (e[1], ("HTTP %d" % e[2]) if e[2] else "no reply")
        if e[2] == 200:
            key = "%s: err_code %s" % (e[1], e[3])
        kinds[key] = kinds.get(key, 0) + 1
    for key, count in sorted(kinds.items()):
        print("  %-40s %d" % (key, count))
    if failed:
        print("failures from %.3f s to %.3f s after the kill"
              % (min(e[0] for e in failed) - killed_at, max(e[0] for e in failed) - killed_at))
    # The longest time without a successful reply from the moment of the kill.
    ok = sorted(e[0] for e in events if e[2] == 200 and e[3] == "0" and e[0] >= killed_at)
    gaps = [b - a for a, b in zip([killed_at] + ok, ok)]
    print("longest pause in successful replies after the kill: %.3f s" % (max(gaps) if gaps else 0))
    buckets = {}
    for e in events:
        if killed_at - 0.5 <= e[0] < killed_at + 1.5:
            b = int((e[0] - killed_at) * 10)
            good, bad = buckets.get(b, (0, 0))
            buckets[b] = (good + 1, bad) if (e[2] == 200 and e[3] == "0") else (good, bad + 1)
    print("per 100 ms around the kill (ok/failed): " +
          " ".join("%+.1f:%d/%d" % (b / 10, g, f) for b, (g, f) in sorted(buckets.items())))
    print("players: %d; acknowledged additions lost: %d players; counted twice: %d players"
          % (len(players), lost, doubled))
    sys.exit(1 if lost or doubled else 0)
finally:
    subprocess.run([trial, "stop", work])
    shutil.rmtree(work, ignore_errors=True)
