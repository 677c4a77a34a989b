#!/usr/bin/env bash
# Runs our benchmarks beside the reference tools on the same data, one line each:
# perft against stockfish's "go perft" for every position of perft.epd, and the SAN round
# trip against "pgn-extract -s -o /dev/null" on every file of pgn-medium.
# Usage: bench/compare_with_reference.sh [BUILD_DIR] [DEPTH]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
depth="${2:-5}"
data="../shared/data"
stockfish="$(command -v stockfish || echo /usr/games/stockfish)"
pgnextract="$(command -v pgn-extract || echo /usr/games/pgn-extract)"

now() { date +%s.%N; }

# Each stockfish time has its start-up taken off: the time of "go perft 1" on the same position.
sf_time() {
  local t0 t1
  t0=$(now)
  printf 'position fen %s\ngo perft %s\nquit\n' "$1" "$2" | "$stockfish" | awk '/Nodes searched/ {print $3}' > /tmp/orvanta-sf-nodes.$$
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

our_nodes=0
our_secs=0
sf_input=""
while IFS= read -r line; do
  [ -n "$line" ] || continue
  fen="${line%% ;*}"
  ours=$("$build/bench/perft" "$fen" "$depth")
  echo "$ours"
  our_nodes=$(awk -v a="$our_nodes" -v l="$ours" 'BEGIN { match(l, /nodes=[0-9]+/); printf "%.0f", a + substr(l, RSTART + 6, RLENGTH - 6) }')
  our_secs=$(awk -v a="$our_secs" -v l="$ours" 'BEGIN { match(l, /seconds=[0-9.]+/); printf "%.3f", a + substr(l, RSTART + 8, RLENGTH - 8) }')
  sf_input+="position fen $fen"$'\n'"go perft $depth"$'\n'
  base=$(sf_time "$fen" 1)
  full=$(sf_time "$fen" "$depth")
  nodes=$(cat /tmp/orvanta-sf-nodes.$$)
  secs=$(awk -v a="$full" -v b="$base" 'BEGIN { printf "%.3f", a - b }')
  # Trees that stockfish counts faster than its start-up varies give no usable time alone.
  if awk -v s="$secs" 'BEGIN { exit !(s < 0.1) }'; then
    echo "stockfish_perft fen=\"$fen\" depth=$depth nodes=$nodes seconds=below_startup_noise"
  else
    echo "stockfish_perft fen=\"$fen\" depth=$depth nodes=$nodes seconds=$secs nodes_per_s=$(awk -v n="$nodes" -v s="$secs" 'BEGIN { printf "%.0f", n / s }')"
  fi
done < "$data/epd/perft.epd"
rm -f /tmp/orvanta-sf-nodes.$$

# The whole suite in one stockfish process, its start-up taken off once.
start_fen="rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
base=$(sf_time "$start_fen" 1)
t0=$(now)
sf_nodes=$(printf '%squit\n' "$sf_input" | "$stockfish" | awk '/Nodes searched/ {n += $3} END {printf "%.0f", n}')
t1=$(now)
sf_secs=$(awk -v a="$t0" -v b="$t1" -v s="$base" 'BEGIN { printf "%.3f", b - a - s }')
echo "perft_suite depth=$depth nodes=$our_nodes seconds=$our_secs nodes_per_s=$(awk -v n="$our_nodes" -v s="$our_secs" 'BEGIN { printf "%.0f", n / s }')"
echo "stockfish_perft_suite depth=$depth nodes=$sf_nodes seconds=$sf_secs nodes_per_s=$(awk -v n="$sf_nodes" -v s="$sf_secs" 'BEGIN { printf "%.0f", n / s }')"
rm -f /tmp/orvanta-sf-nodes.$$

for f in "$data"/pgn-medium/*.pgn; do
  "$build/bench/san_roundtrip" "$f"
  t0=$(now)
  "$pgnextract" -s -o /dev/null "$f" 2> /dev/null
  t1=$(now)
  games=$(grep -c '^\[Event ' "$f")
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  echo "pgn_extract file=$f games=$games seconds=$secs games_per_s=$(awk -v n="$games" -v s="$secs" 'BEGIN { printf "%.0f", n / s }')"
done
