#!/usr/bin/env bash
# "Check All" over the 676 two-letter names (aa.com ... zz.com) against a loopback service that answers
# at once, beside the anchor: a shell loop doing the same 676 requests with `curl -s -o temp.txt`,
# against the same service in the same run.
# Usage: bench/checkrun/run.sh [BUILD_DIR]   (default: build, from scripts/build.sh release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
bin="$build/bench/checkrun/bench_checkrun"
[ -x "$bin" ] || bash scripts/build.sh release >/dev/null
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
unset http_proxy HTTP_PROXY all_proxy ALL_PROXY
work=$(mktemp -d)
coproc SERVER { exec "$bin" serve; }
trap 'exec {SERVER[1]}>&-; wait "$SERVER_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r host <&"${SERVER[0]}"

letters=(a b c d e f g h i j k l m n o p q r s t u v w x y z)
start=$(date +%s.%N)
for a in "${letters[@]}"; do
  for b in "${letters[@]}"; do
    curl -s -o "$work/temp.txt" "http://$host/whois/c.php?url=$a$b.com&r=$RANDOM"
  done
done
end=$(date +%s.%N)
anchor_ms=$(echo "($end - $start) * 1000" | bc -l)
printf 'anchor: curl loop, 676 requests   %8.1f ms\n' "$anchor_ms"

out=$("$bin" run "$host" 3)
echo "$out" | sed 's/^/kalvora: Check All, 676 names  /'
median=$(echo "$out" | awk '/^median:/ {print $2}')
printf 'speed-up (curl loop / median run)  %8.1fx\n' "$(echo "$anchor_ms / $median" | bc -l)"
