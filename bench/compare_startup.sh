#!/usr/bin/env bash
# Start-up of a game of 2,000 scripts and 500 sprites, and packing it with
# bytecode (startup.py says how it measures).
# Usage: compare_startup.sh <optimised build dir>
set -euo pipefail
exec python3 "$(cd "$(dirname "$0")" && pwd)/startup.py" "${1:-build/bench}"
