#!/usr/bin/env bash
# one_position_pgn.sh comments|headers N [OUT.pgn]: a PGN file whose games all land text on
# one position, for the linear-growth line of bench/pgn_import.
#   comments: N games "1.e4 {comment i} e5", each comment on the position after 1.e4;
#   headers:  N games without moves, each game header on the start position.
set -euo pipefail
kind=${1:?comments or headers}
n=${2:?number of games}
out=${3:-one-position-$kind-$n.pgn}
case $kind in
  comments) awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++)
      printf "[Event \"E\"]\n[White \"W\"]\n[Black \"B\"]\n[Result \"*\"]\n\n1.e4 {comment number %d on one position} e5 *\n\n", i }' >"$out" ;;
  headers) awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++)
      printf "[Event \"Event %d\"]\n[White \"White %d\"]\n[Black \"Black %d\"]\n[Result \"*\"]\n\n*\n\n", i, i, i }' >"$out" ;;
  *) echo "one_position_pgn.sh: comments or headers" >&2; exit 2 ;;
esac
echo "$out"
