#!/usr/bin/env python3
"""Puts faults into the programs' own code on purpose, one at a time, and
counts how many of them each program's quick tests catch.

Only lines that the tests run are changed (found by a coverage build first),
so a fault that survives is one the tests reached and did not notice. The
kinds of fault are few and fixed: a comparison flipped, an integer constant
off by one, a statement dropped, && and || swapped. The same seed on the
same tree draws the same faults, as long as the tests run the same lines
(those that wait on a terminal may run a line more or less from one run to
the next). Nothing here is a target: the figures show what a change to the
tests buys.

Run by hand, say:
    tools/faults.py --per-program 25 --seed 1 --jobs 3
"""

import argparse
import contextlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

PROGRAMS = ["cellrun", "cellview", "animrate"]
# Tests, benchmarks, fuzz targets and the generated tables are not the
# programs' own code.
LEFT_OUT_DIRS = {"tests", "bench", "fuzz", "tools"}
LEFT_OUT_FILES = {"animrate/unicode_data.cpp"}
# The quick tests: what a contributor runs after a change.
LEFT_OUT_LABELS = "exhaustive|packaging|fuzz"
# cellview's window tests each start an X server; two suites at once on a
# busy machine have been seen to lose a connection, which would count as a
# fault caught. Its faults are tried one at a time.
ONE_AT_A_TIME = {"cellview"}


@dataclass
class Fault:
    program: str
    path: str  # relative to the top of the tree
    line: int  # from 1
    kind: str
    column: int
    old: str
    new: str
    outcome: str = ""  # caught, survived, timed out, did not build

    def where(self):
        column = "" if self.kind == "statement dropped" else f":{self.column + 1}"
        return f"{self.path}:{self.line}{column}"


def code_mask(lines):
    """For each line, the line with comments, string and character literals
    blanked out, so that faults go into code only; preprocessor lines are
    blanked whole."""
    masked = []
    in_block = False
    for text in lines:
        out = []
        i = 0
        quote = None
        if not in_block and text.lstrip().startswith("#"):
            masked.append(" " * len(text))
            continue
        while i < len(text):
            c = text[i]
            if in_block:
                if text.startswith("*/", i):
                    in_block = False
                    out.append("  ")
                    i += 2
                    continue
                out.append(" ")
            elif quote:
                if c == "\\":
                    out.append("  ")
                    i += 2
                    continue
                if c == quote:
                    quote = None
                out.append(" ")
            elif text.startswith("//", i):
                out.append(" " * (len(text) - i))
                break
            elif text.startswith("/*", i):
                in_block = True
                out.append("  ")
                i += 2
                continue
            elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
                quote = c  # a ' between digits is a digit separator
                out.append(" ")
            else:
                out.append(c)
            i += 1
        masked.append("".join(out)[: len(text)])
    return masked


FLIPPED = {"==": "!=", "!=": "==", "<": ">=", ">=": "<", ">": "<=", "<=": ">"}
# Binary operators stand between spaces in the formatted code; templates,
# shifts, arrows and references do not, so these patterns leave them alone.
COMPARISON = re.compile(r"(?<= )(==|!=|<=|>=|<|>)(?= )")
LOGICAL = re.compile(r"(?<= )(&&|\|\|)(?= )")
INTEGER = re.compile(r"(?<![\w.'])(0[xX][0-9a-fA-F']+|\d[\d']*)([uUlLzZ]*)(?![\w.'])")
# Statements whose loss would not build or is undefined (a value not returned).
NOT_DROPPED = re.compile(r"^\s*([:?]|return\b|case\b|default\b|}|{|else\b|for\b|while\b|if\b|do\b)")
DECLARATION = re.compile(r"^\s*((const|static|constexpr|inline|struct|unsigned|signed|long|short|extern)\s+)*[\w:]+(<[^;]*>)?[\s*&]+\w+(\[[^]]*\])?\s*[={;(]")
STATEMENT_BEFORE = (";", "{", "}", ")", "else", ":")


def off_by_one(number, rng):
    digits = number.replace("'", "")
    value = int(digits, 0)
    value = value + 1 if value == 0 or rng.random() < 0.5 else value - 1
    return hex(value) if digits[:2].lower() == "0x" else str(value)


def faults_in_line(program, path, number, text, code, before, rng):
    found = []
    for m in COMPARISON.finditer(code):
        found.append(("comparison flipped", m.start(), m.group(1), FLIPPED[m.group(1)]))
    for m in LOGICAL.finditer(code):
        found.append(("&& and || swapped", m.start(), m.group(1), "||" if m.group(1) == "&&" else "&&"))
    for m in INTEGER.finditer(code):
        found.append(("constant off by one", m.start(), m.group(1), off_by_one(m.group(1), rng)))
    stripped = code.strip()
    if (stripped.endswith(";") and stripped != ";" and not NOT_DROPPED.match(code)
            and not DECLARATION.match(code)
            and code.count("(") == code.count(")") and before.endswith(STATEMENT_BEFORE)):
        found.append(("statement dropped", 0, text, text[: len(text) - len(text.lstrip())] + ";"))
    return [Fault(program, path, number, *f) for f in found]


def mutated(text, fault):
    lines = text.split("\n")
    line = lines[fault.line - 1]
    if fault.kind == "statement dropped":
        lines[fault.line - 1] = fault.new
    else:
        c = fault.column
        assert line[c: c + len(fault.old)] == fault.old
        lines[fault.line - 1] = line[:c] + fault.new + line[c + len(fault.old):]
    return "\n".join(lines)


def own_sources(top, program):
    for path in sorted((top / program).rglob("*")):
        rel = path.relative_to(top)
        if (path.suffix in (".cpp", ".h") and not LEFT_OUT_DIRS & set(rel.parts[1:-1])
                and str(rel) not in LEFT_OUT_FILES):
            yield rel


def run(cmd, log, timeout=None, **kw):
    """Runs cmd in a process group of its own, its output appended to log;
    returns its status, or None when it ran past timeout (the group killed)."""
    with open(log, "a") as out:
        out.write("$ " + " ".join(map(str, cmd)) + "\n")
        out.flush()
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, start_new_session=True, **kw)
        try:
            return p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            return None


def copy_tree(top, dest):
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           cwd=top, check=True, capture_output=True).stdout.split(b"\0")
    for f in files:
        if f and (top / f.decode()).is_file():
            target = dest / f.decode()
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(top / f.decode(), target)


def configure(src, build, log, extra=()):
    cmd = ["cmake", "-S", src, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=ON",
           "-DBIOTESSA_BENCH=OFF", *extra]
    if run(cmd, log) != 0 or run(["cmake", "--build", build, "-j2"], log) != 0:
        sys.exit(f"faults: the build in {build} failed, see {log}")


def quick_tests(build, program, log, jobs, test_timeout, timeout=None, stop_on_failure=True):
    cmd = ["ctest", "--test-dir", build / program, "-LE", LEFT_OUT_LABELS, "-j", str(jobs),
           "--timeout", str(test_timeout)]
    if stop_on_failure:
        cmd.append("--stop-on-failure")
    return run(cmd, log, timeout=timeout)


def covered_lines(top, scratch, args):
    """The lines of the programs' own code that their quick tests run."""
    build = scratch / "coverage"
    log = scratch / "coverage.log"
    flags = "-O0 --coverage"
    configure(top, build, log, ["-DCMAKE_BUILD_TYPE=Debug", f"-DCMAKE_CXX_FLAGS={flags}",
                                "-DCMAKE_EXE_LINKER_FLAGS=--coverage", "-DBIOTESSA_HARDEN=OFF"])
    for program in PROGRAMS:
        quick_tests(build, program, log, args.test_jobs * args.jobs, args.test_timeout,
                    stop_on_failure=False)
    covered = set()
    for gcda in build.rglob("*.gcda"):
        out = subprocess.run(["gcov", "--json-format", "--stdout", gcda.name], cwd=gcda.parent,
                             capture_output=True, text=True).stdout
        for doc in out.splitlines():
            if not doc.startswith("{"):
                continue
            for f in json.loads(doc)["files"]:
                path = Path(f["file"])
                if not path.is_absolute():
                    path = (gcda.parent / path).resolve()
                with contextlib.suppress(ValueError):
                    rel = str(path.resolve().relative_to(top))
                    covered |= {(rel, l["line_number"]) for l in f["lines"] if l["count"] > 0}
    return covered


def all_faults(top, program, covered, rng):
    faults = []
    for rel in own_sources(top, program):
        lines = (top / rel).read_text().split("\n")
        code = code_mask(lines)
        before = ""
        for i, text in enumerate(lines):
            if (str(rel), i + 1) in covered:
                faults += faults_in_line(program, str(rel), i + 1, text, code[i], before, rng)
            if code[i].strip():
                before = code[i].rstrip()
    return faults


def drawn(faults, rng):
    """The faults in the order to try them: each kind as likely as another
    at every draw, whichever has the most places."""
    kinds = {}
    for f in faults:
        kinds.setdefault(f.kind, []).append(f)
    for places in kinds.values():
        rng.shuffle(places)
    order = []
    while kinds:
        kind = rng.choice(sorted(kinds))
        order.append(kinds[kind].pop())
        if not kinds[kind]:
            del kinds[kind]
    return order


class Draw:
    """The faults of one program in the order drawn; handed out (one at a
    time where the program's suites must not run at once) until as many as
    asked for have built. Those that built are then the first that
    build in the order drawn, however the workers raced."""

    def __init__(self, faults, wanted, one_at_a_time):
        self.faults, self.wanted = faults, wanted
        self.most_pending = 1 if one_at_a_time else wanted
        self.next = self.built = self.pending = 0

    def take(self):
        if (self.built + self.pending >= self.wanted or self.next >= len(self.faults)
                or self.pending >= self.most_pending):
            return None
        self.next += 1
        self.pending += 1
        return self.faults[self.next - 1]


def worker(n, top, scratch, draws, lock, args, bounds):
    src, build = scratch / f"w{n}" / "src", scratch / f"w{n}" / "build"
    log = scratch / f"w{n}.log"
    while True:
        with lock:
            fault = next((f for d in draws.values() if (f := d.take())), None)
        if fault is None:
            return
        original = (src / fault.path).read_text()
        (src / fault.path).write_text(mutated(original, fault))
        try:
            if run(["cmake", "--build", build, "-j", str(args.test_jobs)], log) != 0:
                fault.outcome = "did not build"
            else:
                status = quick_tests(build, fault.program, log, args.test_jobs, args.test_timeout,
                                     timeout=bounds[fault.program])
                fault.outcome = "timed out" if status is None else "caught" if status else "survived"
        finally:
            (src / fault.path).write_text(original)
        with lock:
            d = draws[fault.program]
            d.pending -= 1
            d.built += fault.outcome != "did not build"
            print(f"{fault.program:9} {fault.outcome:13} {fault.where()} {fault.kind}: "
                  f"{fault.old.strip()} -> {fault.new.strip()}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--per-program", type=int, default=25, help="faults to run per program")
    parser.add_argument("--seed", type=int, default=1, help="the same seed, the same faults")
    parser.add_argument("--jobs", type=int, default=3, help="faults tried at once")
    parser.add_argument("--test-jobs", type=int, default=2, help="build and test jobs of each")
    parser.add_argument("--test-timeout", type=int, default=120, help="seconds a test may take")
    parser.add_argument("--programs", nargs="+", default=PROGRAMS, choices=PROGRAMS,
                        help="the programs to put faults in (all three)")
    parser.add_argument("--scratch", type=Path,
                        help="the scratch build folder, made afresh (build-faults/ at the top)")
    args = parser.parse_args()
    top = Path(__file__).resolve().parent.parent
    scratch = (args.scratch or top / "build-faults").resolve()
    shutil.rmtree(scratch, ignore_errors=True)
    scratch.mkdir(parents=True)

    print("faults: measuring which lines the tests run", flush=True)
    covered = covered_lines(top, scratch, args)
    draws = {}
    for program in sorted(args.programs, key=lambda p: p not in ONE_AT_A_TIME):
        faults = drawn(all_faults(top, program, covered, random.Random(f"{args.seed}/{program}/+-")),
                       random.Random(f"{args.seed}/{program}"))
        draws[program] = Draw(faults, args.per_program, program in ONE_AT_A_TIME)
        print(f"faults: {program}: {len(faults)} places on lines the tests run", flush=True)

    print(f"faults: building {args.jobs} scratch trees", flush=True)
    builders = []
    for n in range(args.jobs):
        copy_tree(top, scratch / f"w{n}" / "src")
        builders.append(threading.Thread(target=configure, args=(
            scratch / f"w{n}" / "src", scratch / f"w{n}" / "build", scratch / f"w{n}.log")))
        builders[-1].start()
    for b in builders:
        b.join()

    # Each fault's run is bounded by a few times what the tests take unchanged.
    bounds = {}
    for program in args.programs:
        start = time.monotonic()
        if quick_tests(scratch / "w0" / "build", program, scratch / "w0.log", args.test_jobs,
                       args.test_timeout) != 0:
            sys.exit(f"faults: {program}'s tests fail without a fault, see {scratch / 'w0.log'}")
        bounds[program] = 4 * (time.monotonic() - start) + 60

    lock = threading.Lock()
    workers = [threading.Thread(target=worker, args=(n, top, scratch, draws, lock, args, bounds))
               for n in range(args.jobs)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()

    print()
    for program in args.programs:
        d = draws[program]
        ran = [f for f in d.faults[: d.next] if f.outcome != "did not build"]
        caught = [f for f in ran if f.outcome in ("caught", "timed out")]
        share = f" ({100 * len(caught) // len(ran)}%)" if ran else ""
        unbuilt = d.next - len(ran)
        print(f"{program}: the tests catch {len(caught)} of {len(ran)} faults{share}"
              f" ({unbuilt} more drawn did not build)")
        for f in ran:
            if f.outcome == "survived":
                print(f"  survived: {f.where()} {f.kind}: {f.old.strip()} -> {f.new.strip()}")


if __name__ == "__main__":
    main()
