#!/usr/bin/env bash
# Several instances of kalvora-service sharing one Redis behind nginx, on loopback:
#   (a) cached answers under wrk (64 connections), ROUNDS rounds of SECONDS each, the arrangements taking
#       turns within every round (in a rotating order) so that a busy spell on the shared machine falls
#       on all of them:
#         one instance without Redis, asked directly (anchor)
#         one instance with Redis, asked directly          (what Redis costs a cached answer)
#         nginx -> one instance without Redis              (what the nginx hop costs)
#         nginx -> three instances without Redis           (what spreading costs)
#         nginx -> three instances sharing Redis           (the goal: p99 within 1 ms of the anchor's)
#         the same through an nginx with one worker        (this benchmark's nginx until now)
#       Medians of the rounds; throughput as a ratio to the anchor (instances share the machine's cores:
#       more of them cannot show more CPU, only that spreading and sharing cost little).
#       nginx serves the shipped site (packaging/nginx-kalvora-site.conf) with only its ports changed.
#   (b) 30 clients asking the same 40 new names at once through nginx: registry requests per distinct
#       name (goal: exactly 1).
# Usage: bench/instances/run_fleet.sh PATH/TO/kalvora-service [SECONDS [ROUNDS]]
# Builds nothing: pass a release build of the service. Everything listens on 127.0.0.1 only.
set -euo pipefail
service_bin=${1:?usage: run_fleet.sh PATH/TO/kalvora-service [SECONDS [ROUNDS]]}
seconds=${2:-5}
rounds=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
shipped_site="$here/../../packaging/nginx-kalvora-site.conf"
connections=64
bench_name=instances
source "$here/../loopback.sh"

start_registry "$work/dns.json" test --delay 0.1

redis_port=$(free_port)
redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$work" >"$work/redis.log" 2>&1 &
pids+=("$!")

declare -A port_of
start_service() {  # NAME [FLAGS...]
  local name=$1
  shift
  port_of[$name]=$(free_port)
  # As the instance units run them: behind the local nginx, each client counted by its forwarded address.
  "$service_bin" --listen "127.0.0.1:${port_of[$name]}" --bootstrap "$work/dns.json" --allow-http-loopback \
    --no-dns --no-access-log --cache "$work/$name.sqlite" --rate 1000 --burst 1000 --trusted-proxy 127.0.0.1 \
    "$@" 2>"$work/$name.log" &
  pids+=("$!")
  wait_http "http://127.0.0.1:${port_of[$name]}/healthz"
}

# "alone1" is the anchor and also the one instance behind nginx without Redis.
for i in 1 2 3; do
  start_service "alone$i"
  start_service "shared$i" --redis "127.0.0.1:$redis_port"
done
for i in 1 2 3; do
  grep -q '"state":"shared"' <(curl -fs "http://127.0.0.1:${port_of[shared$i]}/status") ||
    { echo "instance shared$i is not sharing through Redis:" >&2; cat "$work/shared$i.log" >&2; exit 1; }
done

# The shipped site with only its ports changed: its first listen line on loopback (the others dropped),
# its upstream servers the given instances. The upstream is renamed after the site, so that several
# sites can share one nginx.
make_site() {  # FILE NAME LISTEN_PORT INSTANCE_PORT...
  local file=$1 name=$2 listen=$3
  shift 3
  awk -v name="$name" -v listen="$listen" -v ports="$*" '
    /^ *listen [^ ]+;/ { if (!listens++) { sub(/listen [^ ]+;/, "listen 127.0.0.1:" listen ";"); print } next }
    /^ *server 127\.0\.0\.1:[0-9]+/ {
      if (servers++) next
      rest = $0
      sub(/^ *server 127\.0\.0\.1:[0-9]+/, "", rest)
      n = split(ports, p, " ")
      for (i = 1; i <= n; i++) print "    server 127.0.0.1:" p[i] rest
      next
    }
    { gsub(/kalvora_service/, "kalvora_" name); print }
    END { if (!servers || !listens) exit 1 }' "$shipped_site" >"$file" ||
    { echo "no upstream server or no listen line in $shipped_site" >&2; exit 1; }
}

serve_sites() {  # NAME WORKERS: an nginx serving the sites in $work/NAME/sites
  start_nginx "$1" "$2" <<CONF
  access_log off;
  include $work/$1/sites/*.conf;
CONF
}

shared_ports=("${port_of[shared1]}" "${port_of[shared2]}" "${port_of[shared3]}")
declare -A nginx_port
for site in one three shared shared1worker; do nginx_port[$site]=$(free_port); done
mkdir -p "$work/nginx/sites" "$work/nginx1worker/sites"
make_site "$work/nginx/sites/one.conf" one "${nginx_port[one]}" "${port_of[alone1]}"
make_site "$work/nginx/sites/three.conf" three "${nginx_port[three]}" \
  "${port_of[alone1]}" "${port_of[alone2]}" "${port_of[alone3]}"
make_site "$work/nginx/sites/shared.conf" shared "${nginx_port[shared]}" "${shared_ports[@]}"
make_site "$work/nginx1worker/sites/shared.conf" shared "${nginx_port[shared1worker]}" "${shared_ports[@]}"
# Workers as Debian's own nginx.conf sets them (one per core), and beside it one worker alone, as this
# benchmark's nginx had before: that one worker carries all 64 connections both ways. No access log,
# as the instances write none.
serve_sites nginx auto
serve_sites nginx1worker 1
target="/whois/c.php?url=bench.test&r=1"
for site in one three shared shared1worker; do wait_http "http://127.0.0.1:${nginx_port[$site]}/healthz"; done
# Learnt once by each instance without Redis, and once through shared1: the other two read it from Redis
# on their first request.
for i in 1 2 3; do curl -fs -o /dev/null "http://127.0.0.1:${port_of[alone$i]}$target"; done
curl -fs -o /dev/null "http://127.0.0.1:${port_of[shared1]}$target"
for i in 2 3; do curl -fs -o /dev/null "http://127.0.0.1:${port_of[shared$i]}$target"; done

redis_calls() { redis-cli -p "$redis_port" info stats | awk -F: '/^total_commands_processed:/ { print $2 + 0 }'; }

keys=(anchor redis nginx1 nginx3 shared shared1worker)
declare -A label=(
  [anchor]="one instance without Redis, direct (anchor)"
  [redis]="one instance with Redis, direct"
  [nginx1]="nginx -> one instance without Redis"
  [nginx3]="nginx -> three instances without Redis"
  [shared]="nginx -> three instances sharing Redis"
  [shared1worker]="the same, nginx with one worker"
)
declare -A port_for=(
  [anchor]=${port_of[alone1]} [redis]=${port_of[shared1]}
  [nginx1]=${nginx_port[one]} [nginx3]=${nginx_port[three]} [shared]=${nginx_port[shared]}
  [shared1worker]=${nginx_port[shared1worker]}
)
echo "(a) wrk: $connections connections, 2 threads, $rounds rounds of ${seconds} s each, GET $target, cached"
echo "    load before: $(uptime)"
calls_before=$(redis_calls)
# Each round starts one arrangement later than the one before, so that none always runs first or
# right after the same other one.
for round in $(seq 0 $((rounds - 1))); do
  for turn in "${!keys[@]}"; do
    key=${keys[$(((round + turn) % ${#keys[@]}))]}
    if [ "$key" = shared ]; then before=$(redis_calls); fi
    run_wrk "$key" "${port_for[$key]}"
    if [ "$key" = shared ]; then echo $(($(redis_calls) - before)) >>"$work/calls-shared"; fi
  done
done
echo "    load after:  $(uptime)"

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
anchor_rps=$(median "$work/rps-anchor")
anchor_p99=$(median "$work/p99-anchor")
# Beside the difference of the medians, the median of each round's difference from the anchor's run
# in the same round: the two ran within half a minute of each other, under much the same load.
printf '    %-46s %11s %9s %11s %10s %12s\n' "median of $rounds rounds" "req/s" "p99 ms" "req/s ratio" "p99 diff" \
  "paired diff"
for key in "${keys[@]}"; do
  paste "$work/p99-$key" "$work/p99-anchor" | awk '{ print $1 - $2 }' >"$work/p99-paired-$key"
  awk -v l="${label[$key]}" -v r="$(median "$work/rps-$key")" -v p="$(median "$work/p99-$key")" \
    -v ar="$anchor_rps" -v ap="$anchor_p99" -v d="$(median "$work/p99-paired-$key")" \
    'BEGIN { printf "    %-46s %11.0f %9.2f %11.2f %+9.2f %+11.2f\n", l, r, p, r / ar, p - ap, d }'
done
for key in "${keys[@]}"; do
  echo "    rounds, ${label[$key]}: req/s $(paste -sd' ' "$work/rps-$key"); p99 ms $(paste -sd' ' "$work/p99-$key")"
  errors=$(tr -d '\n' <"$work/errors-$key")
  [ -z "$errors" ] || echo "      errors: $errors"
done
awk -v c="$(paste -sd+ "$work/calls-shared" | bc)" -v n="$(paste -sd+ "$work/requests-shared" | bc)" \
  'BEGIN { printf "    Redis commands while nginx -> three sharing Redis ran: %d for %d requests\n", c, n }'
awk -v p="$(median "$work/p99-shared")" -v ap="$anchor_p99" -v d="$(median "$work/p99-paired-shared")" \
  'BEGIN { printf "    goal: p99 of nginx -> three sharing Redis within 1 ms of the anchor: %+.2f ms, paired %+.2f ms (%s)\n",
           p - ap, d, (p - ap <= 1 && d <= 1) ? "met" : "missed" }'

# (b) 30 clients x the same 40 new names through nginx, all at once.
read -r before_requests before_names < <(curl -fs "http://127.0.0.1:$registry_port/counts")
clients=()
for client in $(seq 30); do
  (
    for n in $(seq 40 | shuf --random-source=<(yes "$client")); do
      curl -fs -o /dev/null "http://127.0.0.1:${nginx_port[shared]}/whois/c.php?url=crowd$n.test&r=1" || echo fail
    done
  ) >"$work/client$client.out" &
  clients+=("$!")
done
wait "${clients[@]}"
failures=$(cat "$work"/client*.out | grep -c fail || true)
read -r after_requests after_names < <(curl -fs "http://127.0.0.1:$registry_port/counts")
requests=$((after_requests - before_requests))
names=$((after_names - before_names))
echo "(b) 30 clients x the same 40 new names through nginx to three instances sharing Redis"
awk -v r="$requests" -v n="$names" -v f="$failures" 'BEGIN {
  printf "    registry requests: %d for %d distinct names = %.2f per name (goal: exactly 1); failed requests: %d\n",
         r, n, r / n, f }'
