#!/usr/bin/env bash
# Checks the names declared in C and C++ files against the naming rule in
# .clang-tidy (clang-tidy's readability-identifier-naming) and fails on any
# warning. Each file is checked as its own translation unit, so a file reports the
# names it declares itself: a header its classes and their methods, a source its
# local functions and types.
#
#   check-naming.sh [-p BUILD_DIR] [--base REV] [FILE...]
#
# Without files it checks the C and C++ files that differ from REV (default HEAD:
# the uncommitted changes), as `git diff REV` sees them. The compile commands come
# from BUILD_DIR/compile_commands.json (default build; `make configure` writes it).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build
base=HEAD
files=()
while (($#)); do
  case "$1" in
    -p) build="${2:?-p needs a build folder}"; shift 2 ;;
    --base) base="${2:?--base needs a revision}"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check-naming: unknown option $1" >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done

CLANG_TIDY="${CLANG_TIDY:-clang-tidy}"
if ! command -v "$CLANG_TIDY" >/dev/null; then
  echo "check-naming: $CLANG_TIDY is not installed (tools/scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-naming: $build/compile_commands.json is missing; configure the build first (make configure)" >&2
  exit 2
fi

if ((${#files[@]} == 0)); then
  if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
    echo "check-naming: $base is no revision" >&2
    exit 2
  fi
  # The changed files that still exist and that the style covers.
  mapfile -t files < <(comm -12 <(git diff --name-only --diff-filter=d "$base" -- | sort) \
                                <(bash tools/scripts/source-files.sh | sort))
  if ((${#files[@]} == 0)); then
    echo "check-naming: no C or C++ file differs from $base"
    exit 0
  fi
fi
for f in "${files[@]}"; do
  if [ ! -f "$f" ]; then
    echo "check-naming: $f does not exist" >&2
    exit 2
  fi
done

# The build's commands precompile headers with the compiler the build uses; clang
# would try to read those precompiled files and fail, so the checks run on a copy of
# the commands without them (every source includes what it uses).
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$build/compile_commands.json" "$work/compile_commands.json" <<'PY'
import json, shlex, sys
entries = json.load(open(sys.argv[1]))
out = []
for e in entries:
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    kept, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-include" or a == "-include-pch":
            skip = True
            continue
        if a == "-Winvalid-pch" or a.endswith("cmake_pch.hxx"):
            continue
        kept.append(a)
    if e["file"].endswith(".hxx.cxx"):
        continue
    out.append({"directory": e["directory"], "file": e["file"], "arguments": kept})
json.dump(out, open(sys.argv[2], "w"))
PY

# One clang-tidy a file, as many at once as there are processors; each writes its
# report to its own file so the reports do not interleave. clang-tidy takes the
# .clang-tidy nearest to each file, so tests/ adds its own names to the rule.
printf '%s\n' "${files[@]}" | nl -w1 -s' ' | xargs -r -P "$(nproc)" -L1 \
  sh -c '"$0" -p "$1" --quiet "$3" >"$1/report.$2" 2>&1 || true' \
  "$CLANG_TIDY" "$work"

# A finding is a line that names its place: FILE:LINE:COLUMN: warning|error: ... [check].
finding='^[^ :]+:[0-9]+:[0-9]+: (warning|error): .*\[(readability-identifier-naming|clang-diagnostic-error)\]$'
status=0
for f in "$work"/report.*; do
  if grep -E "$finding" "$f" >&2; then
    status=1
  fi
done
if ((status)); then
  echo "check-naming: names above break the naming rule in .clang-tidy (or a file did not compile)" >&2
else
  echo "check-naming: ${#files[@]} file(s) follow the naming rule"
fi
exit $status
