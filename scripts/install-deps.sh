#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running, testing and benchmarking need.
# Idempotent: packages already present are skipped, and apt is not touched when nothing is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev libgl-dev
  libicu-dev libcurl4-openssl-dev libsqlite3-dev libpsl-dev publicsuffix
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev libboost-program-options1.81-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-liberation2
  curl wrk nginx-light time locales gawk ccache bc
  libldns-dev nsd
  redis-server libhiredis-dev
  libsystemd-dev systemd desktop-file-utils appstream dpkg-dev
  # promtool (the tests check GET /metrics with it) comes only in the whole prometheus package.
  prometheus
)

# The tests check the service's OpenAPI document and answers with validators from npm
# (tools/openapi), run by node. A node that is already there (from any source) is used.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # nsd's, redis-server's and prometheus' packages would start system-wide servers (port 53, 6379,
  # 9090); the tests and benchmarks run their own instances on loopback ports. A policy-rc.d that
  # forbids starting services keeps them off (and keeps the install from failing where no init system
  # runs), unless one is already there.
  policy=/usr/sbin/policy-rc.d
  placed_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    placed_policy=1
  fi
  remove_policy() { if ((placed_policy)); then "${sudo_cmd[@]}" rm -f "$policy"; fi; }
  trap remove_policy EXIT
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  for daemon in nsd redis-server prometheus; do
    if [[ " ${missing[*]} " == *" $daemon "* ]] && command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
      "${sudo_cmd[@]}" systemctl disable --now "$daemon" >/dev/null 2>&1 || true
    fi
  done
  remove_policy
  trap - EXIT
fi

# The sort benchmark compares with GNU sort under en_US.UTF-8.
if ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" sed -i 's/^# *en_US.UTF-8 UTF-8/en_US.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen || echo 'en_US.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

# The validators of tools/openapi, exactly as its lock file pins them (npm ci checks every
# package's integrity hash); installed again only when the lock file changes.
openapi="$(cd "$(dirname "$0")/.." && pwd)/tools/openapi"
if ! cmp -s "$openapi/package-lock.json" "$openapi/node_modules/.installed-lock.json" 2>/dev/null; then
  (cd "$openapi" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$openapi/package-lock.json" "$openapi/node_modules/.installed-lock.json"
fi
