#!/usr/bin/env bash
# Word-list import of a 100 MB text file (distinct words, sorted, as names) beside the shell pipeline
#   tr -cs 'A-Za-z0-9\300-\377' '\n' < FILE | tr A-Z a-z | LC_ALL=C sort -u
# on the same file in the same run: wall time, CPU time and peak memory of each (GNU time; for the
# pipeline the peak is that of its largest process).
#
#   bench/wordimport/run.sh [BUILD_DIR]        (default BUILD_DIR: build-bench, configured as Release)
#   environment: WORDS_FILE (default /tmp/kalvora-words-100mb.txt, made when missing), RUNS (default 3)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
file=${WORDS_FILE:-/tmp/kalvora-words-100mb.txt}
runs=${RUNS:-3}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVORA_SANITIZE=OFF \
    -DKALVORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target wordimport_make_words wordimport_import_words >/dev/null
if [[ ! -s $file ]]; then
    "$build/bench/wordimport/wordimport_make_words" "$file" 100 200000
fi
cat "$file" >/dev/null # both read from the page cache

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size_kb=$(($(stat -c %s "$file") / 1024))

# measure NAME COMMAND...: one timed run; appends "name elapsed cpu peak_kb" to $work/results
measure() {
    local name=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/$name.out"
    read -r elapsed user system peak <"$work/time"
    echo "$name $elapsed $(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') $peak" >>"$work/results"
}

for ((i = 1; i <= runs; i++)); do
    measure import "$build/bench/wordimport/wordimport_import_words" "$file"
    measure pipeline sh -c "tr -cs 'A-Za-z0-9\\300-\\377' '\\n' < '$file' | tr A-Z a-z | LC_ALL=C sort -u"
done

names=$(awk '{print $2}' "$work/import.out")
pipeline_words=$(LC_ALL=C awk 'length($0) > 1' "$work/pipeline.out" | wc -l)
echo "file: $file ($size_kb KB); distinct words of 2+ bytes: import $names, pipeline $pipeline_words"
echo "runs: $runs (best of each shown; CPU = user + system)"
awk -v size="$size_kb" '
    { if (!($1 in best) || $2 < best[$1]) { best[$1] = $2; cpu[$1] = $3 } if ($4 > peak[$1]) peak[$1] = $4 }
    END {
        for (n in best) printf "  %-8s  wall %6.2f s   cpu %6.2f s   peak %7d KB (%.0f%% of the file)\n", n, best[n], cpu[n], peak[n], 100 * peak[n] / size
        printf "  speed-up: wall %.1fx, cpu %.1fx\n", best["pipeline"] / best["import"], cpu["pipeline"] / cpu["import"]
    }' "$work/results"
