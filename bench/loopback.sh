# Shared by the load benchmarks (source it): a work folder removed at exit, with every process whose
# id is added to `pids` stopped first; a free loopback port; waiting for an HTTP answer; the fake
# registry; nginx; wrk.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d "/tmp/kalvora-bench-${bench_name:-bench}.XXXXXX")
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A port on 127.0.0.1 that is free for TCP and for UDP (NSD, for one, cannot pick its own).
free_port() {
  python3 -c 'import socket
while True:
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(("127.0.0.1", 0)); p = u.getsockname()[1]
    t = socket.socket()
    try:
        t.bind(("127.0.0.1", p)); print(p); break
    except OSError:
        pass'
}

wait_http() {  # URL
  for _ in $(seq 100); do
    curl -fs -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "no answer from $1" >&2
  exit 1
}

# Starts the fake RDAP registry (bench/fake_registry.py with ARGS) and writes BOOTSTRAP, an RDAP
# bootstrap file that sends TLD to it; sets registry_port.
start_registry() {  # BOOTSTRAP TLD [ARGS...]
  local bootstrap=$1 tld=$2
  shift 2
  python3 "$bench_dir/fake_registry.py" "$@" >"$bootstrap.port" 2>"$bootstrap.log" &
  pids+=("$!")
  registry_port=""
  for _ in $(seq 100); do
    read -r registry_port <"$bootstrap.port" || true
    [ -n "$registry_port" ] && break
    sleep 0.1
  done
  [ -n "$registry_port" ] || { echo "the fake registry did not start:" >&2; cat "$bootstrap.log" >&2; exit 1; }
  printf '{"version":"1.0","services":[[["%s"],["http://127.0.0.1:%s/rdap/"]]]}\n' "$tld" "$registry_port" >"$bootstrap"
}

# Starts nginx in the foreground from $work/NAME with WORKERS worker processes ("auto": one per core)
# and standard input as the body of its http block; its logs go to $work/NAME/logs.
start_nginx() {  # NAME WORKERS <HTTP
  local dir=$work/$1 http
  http=$(cat)
  mkdir -p "$dir/logs"
  cat >"$dir/nginx.conf" <<CONF
worker_processes $2;
daemon off;
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
$( [ "$(id -u)" = 0 ] && echo "user root;" )
events { worker_connections 1024; }
http {
$http
}
CONF
  nginx -p "$dir" -c "$dir/nginx.conf" 2>"$dir/logs/start.log" &
  pids+=("$!")
}

# One wrk run of $seconds at $connections connections and ${threads:-2} threads, GET $target on
# 127.0.0.1:PORT. Appends its requests/s, 99th percentile in milliseconds and request count to
# $work/rps-KEY, $work/p99-KEY and $work/requests-KEY, a line each, and its errors to $work/errors-KEY.
run_wrk() {  # KEY PORT
  local out
  out=$(wrk -t"${threads:-2}" -c"$connections" -d"${seconds}s" --latency "http://127.0.0.1:$2$target")
  awk '/^Requests\/sec:/ { print $2 }' <<<"$out" >>"$work/rps-$1"
  # wrk prints 123.45us, 1.23ms or 1.02s: in milliseconds.
  awk '$1 == "99%" { v = $2 + 0; if ($2 ~ /us$/) v /= 1000; else if ($2 !~ /ms$/) v *= 1000; print v }' \
    <<<"$out" >>"$work/p99-$1"
  awk '/Socket errors|Non-2xx/ { printf "%s; ", $0 }' <<<"$out" >>"$work/errors-$1"
  awk '/ requests in / { print $1 }' <<<"$out" >>"$work/requests-$1"
}
