#!/usr/bin/env bash
# The batch API against the app's one-name protocol, on loopback, with every answer cached:
#   10,000 names through one POST /v1/check (NDJSON read to the end)
#   vs the same 10,000 names through GET /whois/c.php, one request after the other over one
#   keep-alive connection (anchor).
# Both sides are one curl process, so the client costs the same; ROUNDS rounds alternate the two,
# and the medians and their ratio are printed (goal: the batch at least 5x faster).
# Usage: bench/api/run.sh [BUILD_DIR] [ROUNDS]   (default: build, from scripts/build.sh release; 7)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
rounds=${2:-7}
names=10000
[ -x "$build/service/kalvora-service" ] || bash scripts/build.sh release >/dev/null
bench_name=api
source bench/loopback.sh  # work folder, pids, cleanup at exit, free_port, wait_http, start_registry

# A registry that calls every name taken, and a service whose pacing lets the cache fill at once.
start_registry "$work/dns.json" test
port=$(free_port)
"$build/service/kalvora-service" --listen "127.0.0.1:$port" --bootstrap "$work/dns.json" --allow-http-loopback \
  --no-dns --no-whois --cache "$work/answers.sqlite" --rate 100000 --burst 100000 2>"$work/service.log" &
pids+=("$!")
wait_http "http://127.0.0.1:$port/healthz"

# The names, as the batch's JSON body and as the anchor's curl config (one url line per request).
python3 - "$names" "$port" "$work" <<'PY'
import json, sys
count, port, work = int(sys.argv[1]), sys.argv[2], sys.argv[3]
names = ["bench%05d.test" % i for i in range(count)]
with open(work + "/names.json", "w") as f:
    json.dump(names, f)
with open(work + "/urls.cfg", "w") as f:
    for name in names:
        f.write('url = "http://127.0.0.1:%s/whois/c.php?url=%s&r=1"\n' % (port, name))
PY

batch() {  # writes the NDJSON answer to $1
  curl -fsS -H 'Content-Type: application/json' --data-binary "@$work/names.json" \
    "http://127.0.0.1:$port/v1/check" -o "$1"
}
anchor() {  # writes the concatenated answers to $1, and per request the connections it opened to connects.txt
  curl -fsS -K "$work/urls.cfg" -w '%{stderr}%{num_connects}\n' >"$1" 2>"$work/connects.txt"
}

# Fills the cache. The registry is a small Python server, and a few of 10,000 requests may time out on a
# loaded machine: those are undecided and not cached, so the next pass asks only for them.
for _ in 1 2 3 4 5; do
  batch "$work/fill.ndjson"
  taken=$(grep -c '"verdict":"taken"' "$work/fill.ndjson" || true)
  [ "$taken" -eq "$names" ] && break
done
[ "$taken" -eq "$names" ] || { echo "the cache did not fill: $taken of $names taken" >&2; exit 1; }

now_ns() { date +%s%N; }
batch_ms=()
anchor_ms=()
for _ in $(seq "$rounds"); do
  t0=$(now_ns); batch "$work/batch.ndjson"; t1=$(now_ns)
  anchor "$work/anchor.txt"; t2=$(now_ns)
  batch_ms+=("$(( (t1 - t0) / 1000 ))")
  anchor_ms+=("$(( (t2 - t1) / 1000 ))")
  cached=$(grep -c '"via":"cache"' "$work/batch.ndjson" || true)
  [ "$cached" -eq "$names" ] || { echo "batch: $cached of $names answers from the cache" >&2; exit 1; }
  answers=$(grep -c '^1$' "$work/anchor.txt" || true)
  [ "$answers" -eq "$names" ] || { echo "anchor: $answers of $names answers \"1\"" >&2; exit 1; }
  connections=$(awk '{ s += $1 } END { print s }' "$work/connects.txt")
  [ "$connections" -eq 1 ] || { echo "anchor: $connections connections, not one kept alive" >&2; exit 1; }
done

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
b=$(median "${batch_ms[@]}")
a=$(median "${anchor_ms[@]}")
echo "$names cached names, $rounds rounds, medians (all rounds in microseconds: batch ${batch_ms[*]}; anchor ${anchor_ms[*]})"
awk -v b="$b" -v a="$a" -v n="$names" 'BEGIN {
  printf "POST /v1/check, one request          %9.1f ms  %7.2f us/name\n", b / 1000, b / n
  printf "GET /whois/c.php, keep-alive (anchor) %8.1f ms  %7.2f us/name\n", a / 1000, a / n
  printf "anchor / batch: %.1fx (goal: at least 5x)\n", a / b
}'
