#!/usr/bin/env python3
"""Renames every method whose name breaks the naming rule in .clang-tidy (methods
are PascalCase; the rule's MethodIgnoredRegexp lists the names kept as they are)
by upper-casing the name's first letter, at its declarations, its definitions,
its overrides and every use, across the whole tree.

    tools/scripts/rename-methods.py [--build-dir DIR] [--jobs N] [--dry-run]

The names and their uses come from clang-tidy's readability-identifier-naming
check run on every translation unit of the build (sources, tests, benchmarks,
tools, the fuzz targets' replay programs and the per-header checks), so a use is
renamed only where the compiler resolves it to the method: a `get` of a
std::shared_ptr or a `size` of a std::vector is never touched. The script
configures a build folder of its own (compile commands only, no precompiled
headers, nothing is compiled), so it does not disturb the main build.

The script changes nothing when a name cannot be renamed everywhere: a use inside
a macro's body, a new name that a class already declares, a use in a file outside
the repository. It then lists those names and exits with 1. Every edit changes one
letter's case, so no line changes length and the formatting stays as it was.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import yaml
except ImportError:
    sys.exit("rename-methods: needs PyYAML (Debian package python3-yaml)")

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
MESSAGE = re.compile(r"invalid case style for method '([A-Za-z_][A-Za-z0-9_]*)'")


def run(args, **kwargs):
    return subprocess.run(args, check=True, text=True, **kwargs)


def method_rule():
    """The method options of .clang-tidy, so that the rename and the check agree on
    which names are kept."""
    with open(os.path.join(ROOT, ".clang-tidy"), encoding="utf-8") as f:
        config = yaml.safe_load(f)
    options = {o["key"]: o["value"] for o in config.get("CheckOptions", [])}
    prefix = "readability-identifier-naming."
    rule = {}
    for key in ("MethodCase", "MethodIgnoredRegexp"):
        if prefix + key in options:
            rule[prefix + key] = str(options[prefix + key])
    if rule.get(prefix + "MethodCase") != "CamelCase":
        sys.exit("rename-methods: .clang-tidy does not ask for CamelCase methods")
    return rule


def configure(build_dir):
    run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DQUORVEL_PCH=OFF", "-DQUORVEL_TESTS=ON", "-DQUORVEL_BENCH=ON", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
        stdout=subprocess.DEVNULL)
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        return [e["file"] for e in json.load(f)]


def tidy(build_dir, config_file, fixes_dir, index, source):
    fixes = os.path.join(fixes_dir, f"{index}.yaml")
    result = subprocess.run(["clang-tidy", "-p", build_dir, f"--config-file={config_file}", "--header-filter=.*",
                             f"--export-fixes={fixes}", "--quiet", source],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    errors = [line for line in result.stdout.splitlines() if ": error: " in line]
    return source, fixes, errors


def tracked_files():
    out = run(["git", "-C", ROOT, "ls-files", "-z"], stdout=subprocess.PIPE).stdout
    return {os.path.join(ROOT, p) for p in out.split("\0") if p}


def macro_uses(tracked, names):
    """The names a macro body uses, by the file that defines the macro."""
    uses = collections.defaultdict(set)
    for path in sorted(tracked):
        if not path.endswith((".h", ".hpp", ".c", ".cc", ".cpp")):
            continue
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().split("\n")
        i = 0
        while i < len(lines):
            if re.match(r"\s*#\s*define\b", lines[i]):
                body = lines[i]
                while lines[i].endswith("\\") and i + 1 < len(lines):
                    i += 1
                    body += "\n" + lines[i]
                for word in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", body):
                    if word in names:
                        uses[path].add(word)
            i += 1
    return uses


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-rename"))
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--dry-run", action="store_true", help="list the renames, change no file")
    args = parser.parse_args()
    start = time.monotonic()

    rule = method_rule()
    sources = configure(args.build_dir)
    tracked = tracked_files()
    build_root = os.path.realpath(args.build_dir) + os.sep

    work = tempfile.mkdtemp(prefix="rename-methods.")
    try:
        config_file = os.path.join(work, "config.yaml")
        with open(config_file, "w", encoding="utf-8") as f:
            yaml.safe_dump({"Checks": "-*,readability-identifier-naming",
                            "CheckOptions": [{"key": k, "value": v} for k, v in rule.items()]}, f)
        # The precompiled-header units only gather headers the sources include, and
        # the files under tests/data are probes that must not compile (the layering
        # test) or are no code.
        data = os.path.join(ROOT, "tests", "data") + os.sep
        units = [s for s in sources if not s.endswith(".hxx.cxx") and not os.path.realpath(s).startswith(data)]
        print(f"rename-methods: running clang-tidy on {len(units)} translation units with {args.jobs} jobs",
              flush=True)
        results = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(tidy, args.build_dir, config_file, work, i, s) for i, s in enumerate(units)]
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                results.append(future.result())
                if done % 50 == 0:
                    print(f"rename-methods: {done}/{len(units)} units", flush=True)

        problems = []
        for source, _, errors in results:
            if errors:
                problems.append(f"{source} does not compile for clang-tidy: {errors[0]}")

        # edits[file][offset] = (old name, new name); one edit per position however
        # many units saw it.
        edits = collections.defaultdict(dict)
        unfixable = collections.defaultdict(set)
        unchecked = set()
        declared = {}
        for _, fixes, _ in results:
            if not os.path.exists(fixes):
                continue
            with open(fixes, encoding="utf-8") as f:
                document = yaml.safe_load(f) or {}
            for diagnostic in document.get("Diagnostics") or []:
                if diagnostic.get("DiagnosticName") != "readability-identifier-naming":
                    continue
                message = diagnostic["DiagnosticMessage"]
                match = MESSAGE.search(message["Message"])
                if not match:
                    continue
                old = match.group(1)
                new = old[0].upper() + old[1:]
                where = os.path.realpath(message["FilePath"]) if message.get("FilePath") else "?"
                declared.setdefault(old, where)
                replacements = message.get("Replacements") or diagnostic.get("Replacements") or []
                if not replacements:
                    unfixable[old].add(f"{where}: {message['Message']}")
                    continue
                for r in replacements:
                    path = os.path.realpath(r["FilePath"])
                    if path.startswith(build_root):
                        continue  # generated per-header units only include the header
                    if path not in tracked:
                        unfixable[old].add(f"a use in {path}, outside the repository's files")
                        continue
                    if r["Length"] != len(old):
                        unfixable[old].add(f"{path}: clang-tidy replaces {r['Length']} bytes for '{old}'")
                        continue
                    if r["ReplacementText"] != new:
                        # clang-tidy spells the name otherwise (it lower-cases inner
                        # capitals), so its test that the new name collides with no
                        # declaration did not cover this spelling.
                        unchecked.add(old)
                    edits[path][r["Offset"]] = (old, new)

        # A new name no file spells yet cannot collide with anything.
        for old in sorted(unchecked):
            new = old[0].upper() + old[1:]
            found = subprocess.run(["git", "-C", ROOT, "grep", "-l", "-w", "-e", new, "--", "*.h", "*.cpp", "*.c"],
                                   stdout=subprocess.PIPE, text=True).stdout.split()
            if found:
                unfixable[old].add(f"'{new}' is already a name in {', '.join(found[:5])}")

        for old, reasons in sorted(unfixable.items()):
            problems.append(f"'{old}' (declared at {declared.get(old, '?')}) cannot be renamed everywhere:")
            problems.extend("    " + reason for reason in sorted(reasons))

        # clang-tidy leaves a name alone in every unit where a macro's body uses it,
        # the unit's own file included. A macro defined in a source file is expanded
        # in that file only, so there each call of the name, and each name after
        # `::`, `.` or `->`, is renamed as clang-tidy would have; a macro in a header
        # may be expanded anywhere and needs a person.
        renamed_names = {old for at in edits.values() for old, _ in at.values()}
        for path, names in macro_uses(tracked, renamed_names).items():
            if not path.endswith((".cpp", ".cc", ".c")):
                for name in names:
                    unfixable[name].add(f"used in the body of a macro in {path}")
                continue
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", errors="surrogateescape")
            for name in names:
                pattern = r"(?<![A-Za-z0-9_])" + name + r"(?=\s*\()|(?<=::|->)" + name + r"\b|(?<=\.)" + name + r"\b"
                for m in re.finditer(pattern, text):
                    offset = len(text[:m.start()].encode("utf-8", errors="surrogateescape"))
                    edits[path].setdefault(offset, (name, name[0].upper() + name[1:]))

        # Read every file once and check that each position holds the old name.
        contents = {}
        for path, at in edits.items():
            with open(path, "rb") as f:
                data = bytearray(f.read())
            for offset, (old, new) in at.items():
                if data[offset:offset + len(old)] != old.encode():
                    problems.append(f"{path}: byte {offset} does not hold '{old}'")
                data[offset:offset + 1] = new[0].encode()
            contents[path] = data

        if problems:
            print("rename-methods: nothing was changed:", file=sys.stderr)
            for p in problems:
                print(p, file=sys.stderr)
            return 1

        renamed = collections.Counter()
        for path, at in edits.items():
            for old, _ in at.values():
                renamed[old] += 1
        for old in sorted(renamed):
            print(f"  {old} -> {old[0].upper() + old[1:]}  ({renamed[old]} places)")
        if not args.dry_run:
            for path, data in contents.items():
                with open(path, "wb") as f:
                    f.write(data)
        total = sum(renamed.values())
        verb = "would rename" if args.dry_run else "renamed"
        print(f"rename-methods: {verb} {len(renamed)} methods in {total} places over {len(contents)} files "
              f"in {time.monotonic() - start:.0f} s")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
