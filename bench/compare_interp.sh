#!/usr/bin/env bash
# Runs each benchmark program of bench/vm on the virtual machine and on the
# tree interpreter (-oldexec) side by side, and prints their times (the best
# of three runs each), how many times faster the machine is, and whether the
# checksums agree. A checksum that differs fails the script.
# Usage: compare_interp.sh <optimised build dir>
set -euo pipefail
dir="${1:-build/bench}"
here="$(cd "$(dirname "$0")" && pwd)"
driver="$dir/bench/bench_interp"
[ -x "$driver" ] || { echo "missing $driver (make bench builds it)"; exit 1; }
runs=3
# Prints the best time of $runs runs and the checksum of the last.
best() {
  local ms sum min=""
  for _ in $(seq "$runs"); do
    read -r ms sum < <("$driver" "$@")
    if [ -z "$min" ] || awk -v a="$ms" -v b="$min" 'BEGIN { exit !(a < b) }'; then min="$ms"; fi
  done
  echo "$min $sum"
}
printf "%-10s %10s %10s %9s  %s\n" program "vm ms" "tree ms" "vm gain" checksum
status=0
for wfs in "$here"/vm/*.wfs; do
  name="$(basename "$wfs" .wfs)"
  read -r vm_ms vm_sum < <(best --vm "$wfs")
  read -r tree_ms tree_sum < <(best "$wfs")
  gain=$(awk -v t="$tree_ms" -v v="$vm_ms" 'BEGIN { printf "%.2f", (v > 0 ? t / v : 0) }')
  if [ "$vm_sum" = "$tree_sum" ]; then same="same ($vm_sum)"; else same="DIFFERENT vm=$vm_sum tree=$tree_sum"; status=1; fi
  slower=$(awk -v g="$gain" 'BEGIN { print (g < 1.0 ? "  (machine not faster)" : "") }')
  printf "%-10s %10s %10s %8sx  %s%s\n" "$name" "$vm_ms" "$tree_ms" "$gain" "$same" "$slower"
done
"$driver"
exit $status
