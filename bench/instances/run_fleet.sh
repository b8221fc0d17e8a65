#!/usr/bin/env bash
# Several instances of kalvora-service sharing one Redis behind nginx, on loopback:
#   (a) cached answers under wrk (64 connections, ~10 s): through nginx to three instances sharing Redis,
#       and the anchor, one instance without Redis asked directly, in the same run. Goal: p99 within
#       1 ms of the anchor's; throughput quoted as a ratio (two cores: three instances cannot add CPU,
#       only show that sharing costs little).
#   (b) 30 clients asking the same 40 new names at once through nginx: registry requests per distinct
#       name (goal: exactly 1).
# Usage: bench/instances/run_fleet.sh PATH/TO/kalvora-service [SECONDS]
# Builds nothing: pass a release build of the service. Everything listens on 127.0.0.1 only.
set -euo pipefail
service_bin=${1:?usage: run_fleet.sh PATH/TO/kalvora-service [SECONDS]}
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
connections=64
bench_name=instances
source "$here/../loopback.sh"

coproc REGISTRY { exec python3 "$here/../service/fake_registry.py" 0 0.1; }
pids+=("$REGISTRY_PID")
read -r registry_port <&"${REGISTRY[0]}"
printf '{"version":"1.0","services":[[["test"],["http://127.0.0.1:%s/rdap/"]]]}\n' "$registry_port" >"$work/dns.json"

redis_port=$(free_port)
redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$work" >"$work/redis.log" 2>&1 &
pids+=("$!")

start_service() {  # PORT NAME [FLAGS...]
  local port=$1 name=$2
  shift 2
  "$service_bin" --listen "127.0.0.1:$port" --bootstrap "$work/dns.json" --allow-http-loopback --no-dns \
    --no-access-log --cache "$work/$name.sqlite" --rate 1000 --burst 1000 "$@" 2>"$work/$name.log" &
  pids+=("$!")
  wait_http "http://127.0.0.1:$port/healthz"
}

anchor_port=$(free_port)
start_service "$anchor_port" anchor
ports=()
for i in 1 2 3; do
  ports+=("$(free_port)")
  start_service "${ports[-1]}" "instance$i" --redis "127.0.0.1:$redis_port"
done
grep -q '"state":"shared"' <(curl -fs "http://127.0.0.1:${ports[0]}/status") ||
  { echo "instance 1 is not sharing through Redis:" >&2; cat "$work/instance1.log" >&2; exit 1; }

nginx_port=$(free_port)
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
$( [ "$(id -u)" = 0 ] && echo "user root;" )
events { worker_connections 1024; }
http {
  access_log off;
  upstream kalvora {
    server 127.0.0.1:${ports[0]};
    server 127.0.0.1:${ports[1]};
    server 127.0.0.1:${ports[2]};
    keepalive 64;
  }
  server {
    listen 127.0.0.1:$nginx_port;
    location / {
      proxy_pass http://kalvora;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/logs/start.log" &
pids+=("$!")
target="/whois/c.php?url=bench.test&r=1"
wait_http "http://127.0.0.1:$nginx_port/healthz"
# Learnt once through instance 1; the others read it from Redis on their first request.
curl -fs "http://127.0.0.1:${ports[0]}$target" >/dev/null
for i in 1 2 3; do curl -fs "http://127.0.0.1:$nginx_port$target" >/dev/null; done
curl -fs "http://127.0.0.1:$anchor_port$target" >/dev/null

run_wrk() {  # LABEL PORT KEY
  local out
  out=$(wrk -t2 -c"$connections" -d"${seconds}s" --latency "http://127.0.0.1:$2$target")
  local rps p99 errors
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  errors=$(awk '/Socket errors|Non-2xx/ {printf "%s ", $0}' <<<"$out")
  printf '%-52s %10s req/s   p99 %9s   %s\n' "$1" "$rps" "$p99" "${errors:-no errors}"
  echo "$rps" >"$work/rps-$3"
  # wrk prints 123.45us, 1.23ms or 1.02s: in milliseconds.
  awk '{ v = $1 + 0; if ($1 ~ /us$/) v /= 1000; else if ($1 ~ /[0-9]s$/ && $1 !~ /ms$/) v *= 1000; print v }' \
    <<<"$p99" >"$work/p99-$3"
}

echo "(a) wrk: $connections connections, 2 threads, ${seconds} s, GET $target, cached"
run_wrk "one instance without Redis, direct (anchor)" "$anchor_port" anchor
run_wrk "nginx -> three instances sharing Redis" "$nginx_port" fleet
awk -v fr="$(cat "$work/rps-fleet")" -v ar="$(cat "$work/rps-anchor")" \
  -v fp="$(cat "$work/p99-fleet")" -v ap="$(cat "$work/p99-anchor")" 'BEGIN {
    printf "    p99 difference: %+.2f ms (goal: at most +1 ms)\n", fp - ap
    printf "    throughput ratio, three instances / anchor: %.2f\n", fr / ar }'

# (b) 30 clients x the same 40 new names through nginx, all at once.
read -r before_requests before_names < <(curl -fs "http://127.0.0.1:$registry_port/counts")
clients=()
for client in $(seq 30); do
  (
    for n in $(seq 40 | shuf --random-source=<(yes "$client")); do
      curl -fs -o /dev/null "http://127.0.0.1:$nginx_port/whois/c.php?url=crowd$n.test&r=1" || echo fail
    done
  ) >"$work/client$client.out" &
  clients+=("$!")
done
wait "${clients[@]}"
failures=$(cat "$work"/client*.out | grep -c fail || true)
read -r after_requests after_names < <(curl -fs "http://127.0.0.1:$registry_port/counts")
requests=$((after_requests - before_requests))
names=$((after_names - before_names))
echo "(b) 30 clients x the same 40 new names through nginx to three instances"
awk -v r="$requests" -v n="$names" -v f="$failures" 'BEGIN {
  printf "    registry requests: %d for %d distinct names = %.2f per name (goal: exactly 1); failed requests: %d\n",
         r, n, r / n, f }'
