#!/usr/bin/env python3
"""Runs two commands side by side, alternating, and prints median times, peak memory and ratio.

  compare.py [--runs N] [--outputs DIR] NAME 'COMMAND' INPUT NAME 'COMMAND' INPUT

Each command is split like a shell line but started directly (no shell in the measurement),
with standard input from its INPUT file and standard output to /dev/null, or to DIR/NAME.out
with --outputs. The ratio is the first command's median over the second's.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv, input_path, output_path):
    stdin = os.open(input_path, os.O_RDONLY)
    stdout = os.open(output_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.dup2(stdin, 0)
        os.dup2(stdout, 1)
        os.execvp(argv[0], argv)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(stdin)
    os.close(stdout)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return elapsed


def peak_kib(argv, input_path):
    """Peak resident memory of one run, as GNU time reports it (the fork-time copy of this
    script would otherwise count)."""
    with open(input_path, "rb") as stdin:
        result = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(result.stderr.decode().strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--outputs")
    parser.add_argument("sides", nargs=6, metavar="NAME COMMAND INPUT")
    args = parser.parse_args()
    names = [args.sides[0], args.sides[3]]
    commands = [shlex.split(args.sides[1]), shlex.split(args.sides[4])]
    inputs = [args.sides[2], args.sides[5]]
    outputs = [os.path.join(args.outputs, f"{name}.out") if args.outputs else "/dev/null"
               for name in names]

    times = [[], []]
    for _ in range(args.runs):
        for i in (0, 1):
            times[i].append(run_once(commands[i], inputs[i], outputs[i]))
    peaks = [peak_kib(commands[i], inputs[i]) for i in (0, 1)]

    medians = [statistics.median(t) for t in times]
    for i in (0, 1):
        print(f"{names[i]:>12}: median {medians[i] * 1000:9.3f} ms   peak {peaks[i] / 1024:8.2f} MiB"
              f"   ({args.runs} runs)")
    print(f"ratio {names[0]}/{names[1]}: {medians[0] / medians[1]:.3f}")


if __name__ == "__main__":
    main()
