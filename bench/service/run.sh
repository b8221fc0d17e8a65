#!/usr/bin/env bash
# The service load benchmark (see run_wrk.sh) on the release build.
# Usage: bench/service/run.sh [BUILD_DIR]   (default: build, from scripts/build.sh release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[ -x "$build/service/kalvora-service" ] || bash scripts/build.sh release >/dev/null
exec bash bench/service/run_wrk.sh "$build/service/kalvora-service"
