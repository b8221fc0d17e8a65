#!/usr/bin/env bash
# The several-instances benchmark (see run_fleet.sh) on the release build.
# Usage: bench/instances/run.sh [BUILD_DIR [SECONDS [ROUNDS]]]   (default: build, from scripts/build.sh release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[ -x "$build/service/kalvora-service" ] || bash scripts/build.sh release >/dev/null
exec bash bench/instances/run_fleet.sh "$build/service/kalvora-service" "${@:2}"
