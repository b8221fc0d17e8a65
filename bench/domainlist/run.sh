#!/usr/bin/env bash
# The domain list on a million names, beside its anchors on the same names in the same run:
#   duplicate removal vs  awk '!seen[$0]++'
#   sort              vs  LC_ALL=en_US.UTF-8 sort
# Usage: bench/domainlist/run.sh [BUILD_DIR]   (default: build, from scripts/build.sh release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[ -x "$build/bench/domainlist/bench_domainlist" ] || bash scripts/build.sh release >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/domainlist/bench_domainlist" "$work/names.txt" 1000000
timed() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc -l | xargs printf '%.3f s\n'; }
printf 'anchor awk !seen[$0]++     '; timed awk '!seen[$0]++' "$work/names.txt"
printf 'anchor LC_ALL=en_US.UTF-8 sort '; timed env LC_ALL=en_US.UTF-8 sort "$work/names.txt"
