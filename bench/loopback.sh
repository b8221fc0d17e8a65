# Shared by the load benchmarks (source it): a work folder removed at exit, with every process whose
# id is added to `pids` stopped first; a free loopback port; waiting for an HTTP answer.
unset http_proxy HTTP_PROXY all_proxy ALL_PROXY

work=$(mktemp -d "/tmp/kalvora-bench-${bench_name:-bench}.XXXXXX")
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

wait_http() {  # URL
  for _ in $(seq 100); do
    curl -fs -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "no answer from $1" >&2
  exit 1
}
