#!/usr/bin/env bash
# Installs what is missing, builds, starts the availability service on loopback, then the app.
# The service stops when the app's window closes. Without a display the app runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release >/dev/null

service_pid=
if [ -x build/service/kalvora-service ]; then
  build/service/kalvora-service --listen 127.0.0.1:8642 &
  service_pid=$!
  trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  build/app/kalvora
else
  echo "No display: running the window under Xvfb (xvfb-run)." >&2
  xvfb-run -a -s "-screen 0 1280x1024x24" build/app/kalvora
fi
