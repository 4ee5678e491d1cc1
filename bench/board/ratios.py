#!/usr/bin/env python3
"""Runs bench_board once and prints its figures as ratios to their yardsticks, from the same run:
player moves per second of auto play against the plain array evaluator, and the move searches
against the naive probe (right after a ball changes, less the change's own cost).
    bench/board/ratios.py [build/bench/bench_board] [--min-time SECONDS]"""
import json
import subprocess
import sys

args = [a for a in sys.argv[1:] if not a.startswith("--")]
program = args[0] if args else "build/bench/bench_board"
min_time = "0.3"
if "--min-time" in sys.argv:
    min_time = sys.argv[sys.argv.index("--min-time") + 1]
pattern = ("BM_AutoPlayAllStages$|BM_PlainArrayMoves|BM_CheckCanSwap|BM_MoveSearch|BM_BestMove"
           "|BM_Naive|BM_ColourFlip")
out = subprocess.run([program, "--benchmark_format=json", "--benchmark_filter=" + pattern,
                      "--benchmark_min_time=" + min_time],
                     check=True, capture_output=True, text=True).stdout
runs = {b["name"]: b for b in json.loads(out)["benchmarks"]}


def ns(name):
    return runs[name]["cpu_time"]


auto = runs["BM_AutoPlayAllStages"]["moves_per_s"]
plain = runs["BM_PlainArrayMoves"]["moves_per_s"]
print(f"player moves per second: auto play {auto:,.0f}, plain evaluator {plain:,.0f}: "
      f"1/{plain / auto:.1f}")
print("board  any/naive  all/naive  best/naive  (after a change, less the change)")
for board in range(1, 5):
    flip = ns(f"BM_ColourFlip/{board}")
    any_ = (ns(f"BM_CheckCanSwapAfterChange/{board}") - flip) / ns(f"BM_NaiveAnyMoveAfterChange/{board}")
    all_ = (ns(f"BM_MoveSearchAfterChange/{board}") - flip) / ns(f"BM_NaiveAllMovesAfterChange/{board}")
    best = (ns(f"BM_BestMoveAfterChange/{board}") - flip) / ns(f"BM_NaiveAllMovesAfterChange/{board}")
    print(f"{board:5}  {any_:9.2f}  {all_:9.2f}  {best:10.2f}")
