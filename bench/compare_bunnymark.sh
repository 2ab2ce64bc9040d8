#!/usr/bin/env bash
# The bunnymark scene on the runner and on LÖVE 11 (bunnymark.py says how it
# measures). Usage: compare_bunnymark.sh <optimised build dir> [--callgrind]
set -euo pipefail
exec python3 "$(cd "$(dirname "$0")" && pwd)/bunnymark.py" "${1:-build/bench}" "${@:2}"
