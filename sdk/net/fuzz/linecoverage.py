#!/usr/bin/env python3
"""Line coverage of one parser file reached by a fuzz target's corpus.

Rebuilds only that file with clang's source-based coverage, links it into a copy of the fuzz
target in place of its ordinary object, replays the corpus once (-runs=0) and prints
"covered/total (percent%)" of the file's lines, or "-" when it could not be measured.
Usage: linecoverage.py <build folder> <target> <parser file> <corpus folder> <work folder>
"""
import glob
import json
import os
import shlex
import subprocess
import sys

COVERAGE_FLAGS = ["-fprofile-instr-generate", "-fcoverage-mapping"]


def compile_entry(build, source, link_args):
    """The compile command of the source whose object this target links, else any of them."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if os.path.realpath(e["file"]) == source]
    for e in entries:
        args = shlex.split(e["command"])
        obj = args[args.index("-o") + 1]
        if obj in link_args:
            return e, args, obj
    if not entries:
        return None, None, None
    e = entries[0]
    args = shlex.split(e["command"])
    return e, args, None


def without_pch(args):
    # The precompiled header was built without coverage, which clang refuses to mix; the
    # header it stands for is included as text instead.
    out = []
    i = 0
    while i < len(args):
        if args[i] == "-Xclang" and args[i + 1:i + 2] == ["-include-pch"]:
            i += 4  # -Xclang -include-pch -Xclang <file>
            continue
        out.append(args[i])
        i += 1
    return out


def main():
    build, target, parser, corpus, work = sys.argv[1:6]
    build, corpus, work = (os.path.abspath(p) for p in (build, corpus, work))
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
    source = os.path.realpath(os.path.join(root, parser))
    os.makedirs(work, exist_ok=True)
    log = open(os.path.join(work, "coverage.log"), "w")

    def run(args, cwd=build, env=None):
        return subprocess.run(args, cwd=cwd, env=env, stdout=log, stderr=log).returncode == 0

    commands = subprocess.run(["ninja", "-C", build, "-t", "commands", "bin/fuzz_" + target],
                              capture_output=True, text=True).stdout.strip().splitlines()
    if not commands:
        print("-")
        return
    link = commands[-1]
    link = link.removeprefix(": && ").removesuffix(" && :")
    link_args = shlex.split(link)
    entry, args, linked_obj = compile_entry(build, source, link_args)
    if not entry:
        print("-")
        return
    obj = os.path.join(work, "parser.o")
    args = without_pch(args)
    at = args.index("-o")
    args[at + 1] = obj
    if not run(args[:1] + COVERAGE_FLAGS + args[1:], cwd=entry["directory"]):
        print("-")
        return
    binary = os.path.join(work, "fuzz_" + target)
    at = link_args.index("-o")
    link_args[at + 1] = binary
    if linked_obj:
        link_args = [obj if a == linked_obj else a for a in link_args]
    else:
        link_args.insert(at, obj)  # ahead of the libraries, so their copy is never pulled in
    if not run(link_args[:1] + ["-fprofile-instr-generate"] + link_args[1:]):
        print("-")
        return
    for old in glob.glob(os.path.join(work, "*.profraw")):
        os.remove(old)
    env = dict(os.environ, LLVM_PROFILE_FILE=os.path.join(work, "%p.profraw"))
    run([binary, "-runs=0", corpus], env=env)
    raw = glob.glob(os.path.join(work, "*.profraw"))
    data = os.path.join(work, "parser.profdata")
    if not raw or not run(["llvm-profdata-14", "merge", "-sparse", "-o", data] + raw):
        print("-")
        return
    report = subprocess.run(["llvm-cov-14", "report", binary, "-instr-profile=" + data, source],
                            capture_output=True, text=True).stdout
    log.write(report)
    for line in report.splitlines():
        fields = line.split()
        # Filename Regions Missed Cover Functions Missed Executed Lines Missed Cover ...
        if fields and fields[0] == "TOTAL" and len(fields) >= 10:
            total, missed = int(fields[7]), int(fields[8])
            print(f"{total - missed}/{total} ({fields[9]})")
            return
    print("-")


if __name__ == "__main__":
    main()
