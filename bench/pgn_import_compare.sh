#!/usr/bin/env bash
# The PGN import beside "pgn-extract -s -o /dev/null" on the same files, in one run.
# Usage: bench/pgn_import_compare.sh [BUILD_DIR] FILE.pgn...
set -euo pipefail
build="${1:-build}"
shift || true
pgnextract="$(command -v pgn-extract || echo /usr/games/pgn-extract)"
ebook="$(mktemp -d)/pgn_import.4MD"
for f in "$@"; do
  "$build/bench/pgn_import" "$f" "$ebook"
  rm -f "$ebook"
  t0=$(date +%s.%N)
  "$pgnextract" -s -o /dev/null "$f" 2> /dev/null
  t1=$(date +%s.%N)
  games=$(grep -c '^\[Event ' "$f" || true)
  awk -v a="$t0" -v b="$t1" -v g="$games" -v f="$(basename "$f")" \
    'BEGIN { printf "pgn_extract file=%s games=%d seconds=%.2f games_per_s=%.0f\n", f, g, b - a, g / (b - a) }'
done
rm -rf "$(dirname "$ebook")"
