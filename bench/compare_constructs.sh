#!/usr/bin/env bash
# The language's constructs one at a time on the runner and on Lua 5.4, in
# instructions (constructs.py says how it measures).
# Usage: compare_constructs.sh <optimised build dir> [--only <regex>] [--jobs <n>]
set -euo pipefail
exec python3 "$(cd "$(dirname "$0")" && pwd)/constructs.py" "${1:-build/bench}" "${@:2}"
