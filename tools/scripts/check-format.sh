#!/usr/bin/env bash
# Fails when a C or C++ file differs from what clang-format makes of it with the
# repository's .clang-format; `make format` applies the style. Files are checked in
# parallel batches, and every difference is shown before the script fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
if ! command -v "$CLANG_FORMAT" >/dev/null; then
  echo "check-format: $CLANG_FORMAT is not installed (tools/scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if bash tools/scripts/source-files.sh | xargs -r -P "$(nproc)" -n 25 "$CLANG_FORMAT" --dry-run -Werror; then
  exit 0
fi
echo "check-format: the files above differ from the style in .clang-format; run 'make format'" >&2
exit 1
