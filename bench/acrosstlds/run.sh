#!/usr/bin/env bash
# "Across TLDs": 10,000 base names x 50 TLDs inserted from the dialog into a window already holding
# 500,000 rows (goal: under 1 s), beside its anchor from the same run: the million-row insert of
# bench/domainlist ("add, view attached"). Medians of REPEATS runs each.
# Usage: bench/acrosstlds/run.sh [BUILD_DIR] [REPEATS]   (default: build, from scripts/build.sh release; 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
repeats=${2:-5}
[ -x "$build/bench/acrosstlds/bench_acrosstlds" ] && [ -x "$build/bench/domainlist/bench_domainlist" ] ||
  bash scripts/build.sh release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/acrosstlds/bench_acrosstlds" "$repeats"
for _ in $(seq "$repeats"); do
  "$build/bench/domainlist/bench_domainlist" "$work/names.txt" 1000000 | awk '/^add, view attached/ { print $4 }'
done | sort -n | awk '{ v[NR] = $1 } END { printf "anchor: bench/domainlist 1M-row add, view attached, median of %d  %.3f s\n", NR, v[int((NR + 1) / 2)] }'
