#!/usr/bin/env python3
# The game mix of bench_server as a list of requests for wrk (bench/server/mix.lua): makes the
# players through the servers, then writes for each of them the nine requests of the mix (login,
# points, ranking register and index, progress set and get, presents, products, the manifest),
# signed with the app secret, one request a line: METHOD TAB PATH TAB BODY.
#   bench/server/wrk-requests.py --ports P1,P2,... --players 400 --app-secret S --out FILE
import argparse
import hashlib
import http.client
import json

parser = argparse.ArgumentParser()
parser.add_argument("--ports", required=True)
parser.add_argument("--players", type=int, default=400)
parser.add_argument("--app-secret", required=True)
parser.add_argument("--app-id", default="12")
parser.add_argument("--out", required=True)
args = parser.parse_args()
ports = [int(p) for p in args.ports.split(",")]


def sign(*fields):
    return hashlib.sha1((args.app_id + "".join(fields) + args.app_secret).encode()).hexdigest()


connections = [http.client.HTTPConnection("127.0.0.1", port, timeout=10) for port in ports]
players = []
for i in range(args.players):
    connection = connections[i % len(connections)]
    # Linked to a Facebook id only where a friends service vouches for the id with a token (a
    # server run with --stand-ins and test accounts); else a plain account.
    facebook_id = str(100000 + i)
    connection.request("POST", "/graph/oauth/access_token", "account_id=" + facebook_id,
                       {"Content-Type": "application/x-www-form-urlencoded"})
    signed_in = connection.getresponse()
    token = ""
    if signed_in.status == 200:
        token = json.loads(signed_in.read()).get("access_token", "")
    else:
        signed_in.read()
    connection.request("GET", "/api/v1/app/%s/user/new?facebook_id=%s"
                       % (args.app_id, facebook_id if token else ""),
                       headers={"X-Facebook-Access-Token": token})
    reply = json.loads(connection.getresponse().read())
    players.append(reply["data"]["result"]["id"])

app = args.app_id
with open(args.out, "w") as out:
    for i, user in enumerate(players):
        friends = ",".join(str(100000 + (i + k * 7) % args.players) for k in range(1, 21))
        step = i
        score = str(1000 + (step * 37) % 50000)
        board = str(1001 + step % 50)
        stage = str(1 + step % 400)
        lines = [
            ("GET", "/api/v1/app/user/login?l=US&user_id=" + user, ""),
            ("GET", "/api/v1/app/purchase/point/add?hash_key=%s&l=US&point=5,-3&user_id=%s"
             % (sign(user, "5,-3"), user), ""),
            ("POST", "/api/v1/ranking/register?", "hash_key=%s&l=US&ranking_id=%s&score=%s&user_id=%s"
             % (sign(user, score), board, score, user)),
            ("POST", "/api/v1/ranking/%s/index?" % app,
             "facebook_ids=%s&from=1&hash_key=%s&l=US&limit=100&ranking_id=%s&to=100&user_id=%s"
             % (friends, sign(board), board, user)),
            ("GET", "/api/v1/progress/%s/set?hash_key=%s&l=US&progress=%s&stage=stage_normal&user_id=%s"
             % (app, sign(user, "stage_normal"), stage, user), ""),
            ("POST", "/api/v1/progress/%s/get?" % app,
             "facebook_ids=%s&hash_key=%s&l=US&stage=stage_normal&user_id=%s"
             % (friends, sign("stage_normal"), user)),
            ("GET", "/api/v1/app/present/list?l=US&user_id=" + user, ""),
            ("GET", "/api/v1/app/purchase/items?l=US&user_id=" + user, ""),
            ("GET", "//pomvale/map/manifest.json", ""),
        ]
        for method, path, body in lines:
            out.write("%s\t%s\t%s\n" % (method, path, body))
