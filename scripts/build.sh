#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh release   -> build/       (optimised; what scripts/run.sh starts)
#   scripts/build.sh test      -> build-test/  (AddressSanitizer + UndefinedBehaviorSanitizer, with tests)
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) dir=build; flags=(-DCMAKE_BUILD_TYPE=Release -DKALVORA_BUILD_TESTS=OFF -DKALVORA_BUILD_BENCH=ON) ;;
  test) dir=build-test; flags=(-DCMAKE_BUILD_TYPE=Debug -DKALVORA_SANITIZE=ON -DKALVORA_BUILD_TESTS=ON -DKALVORA_BUILD_BENCH=OFF) ;;
  *) echo "usage: $0 release|test" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
echo "$dir"
