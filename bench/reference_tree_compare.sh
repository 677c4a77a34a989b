#!/usr/bin/env bash
# The reference tree tool beside "pgn-extract -s -o /dev/null" on the same files, in one run.
# Usage: bench/reference_tree_compare.sh [BUILD_DIR] FILE.pgn...
set -euo pipefail
build="${1:-build}"
shift || true
pgnextract="$(command -v pgn-extract || echo /usr/games/pgn-extract)"
tree="$(mktemp -d)/reference_tree.TKT"
"$build/tools/make_reference_tree" "$@" "$tree"
rm -rf "$(dirname "$tree")"
games=$(cat "$@" | grep -c '^\[Event ' || true)
t0=$(date +%s.%N)
"$pgnextract" -s -o /dev/null "$@" 2> /dev/null
t1=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v g="$games" \
  'BEGIN { printf "pgn_extract games=%d seconds=%.2f games_per_s=%.0f\n", g, b - a, g / (b - a) }'
