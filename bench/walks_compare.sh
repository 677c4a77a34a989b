#!/usr/bin/env bash
# Every whole-ebook walk's benchmark on one file in one run, each beside the import of the
# same ebook, a plain sequential read of its position table and (for the EPD export and the
# speed-learning selection) pgn-extract writing the same file's positions as EPD; then the
# walks' identity check on the same file (held rows, whole and in batches under a 96 MB cap,
# against the reference path).
# Usage: bench/walks_compare.sh [BUILD_DIR] [FILE.pgn] [SCRATCH_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(cd "${1:-build}" && pwd)"
pgn="$(realpath "${2:-../shared/data/pgn-medium/gnuchess-book-medium.pgn}")"
scratch="$(mkdir -p "${3:-$build/walks_compare}" && cd "${3:-$build/walks_compare}" && pwd)"
cd "$scratch"
uptime
"$build/bench/backsolve" "$pgn" "$scratch/backsolve.4MD"
"$build/bench/merge" "$pgn" "$scratch/merge"
"$build/bench/speed_select" "$pgn"
"$build/bench/epd_export" "$pgn" "$scratch/epd_export.epd"
"$build/bench/walk_identity" "$pgn" "$scratch/walk_identity" 96
uptime
