#!/bin/sh
# Runs a fuzz target the same way every time, as a test: the committed seeds
# first, then a fixed number of inputs from a fixed random seed, in a fresh
# work folder that is removed afterwards (nothing carries over between runs).
#   run_seeded.sh <target> <runs> [<seed folder>]
set -u
target=$1
runs=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/wf-fuzz.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
shift 2
"$target" -seed=1 -runs="$runs" -rss_limit_mb=1024 -timeout=60 -print_final_stats=1 "$work" "$@"
