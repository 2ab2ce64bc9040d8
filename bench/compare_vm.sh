#!/usr/bin/env bash
# Runs each benchmark program of bench/vm on the virtual machine and on Lua 5.4
# side by side (best of three runs each), and prints their times, the ratio
# and whether the checksums agree. Usage: compare_vm.sh <optimised build dir>
set -euo pipefail
dir="${1:-build/bench}"
here="$(cd "$(dirname "$0")" && pwd)"
driver="$dir/bench/bench_vm"
[ -x "$driver" ] || { echo "missing $driver (make bench builds it)"; exit 1; }
command -v lua5.4 >/dev/null || { echo "lua5.4 is not installed"; exit 1; }
printf "%-10s %10s %10s %7s  %s\n" program "vm ms" "lua ms" ratio checksum
status=0
for wfs in "$here"/vm/*.wfs; do
  name="$(basename "$wfs" .wfs)"
  # Best of three runs each: the machine may be shared.
  vm_ms=""; lua_ms=""
  for _ in 1 2 3; do
    read -r t vm_sum < <("$driver" "$wfs")
    vm_ms=$(awk -v a="$t" -v b="$vm_ms" 'BEGIN { print (b == "" || a < b) ? a : b }')
    read -r t lua_sum < <(lua5.4 "$here/vm/$name.lua")
    lua_ms=$(awk -v a="$t" -v b="$lua_ms" 'BEGIN { print (b == "" || a < b) ? a : b }')
  done
  ratio=$(awk -v a="$vm_ms" -v b="$lua_ms" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  if [ "$vm_sum" = "$lua_sum" ]; then same="same ($vm_sum)"; else same="DIFFERENT vm=$vm_sum lua=$lua_sum"; status=1; fi
  printf "%-10s %10s %10s %7s  %s\n" "$name" "$vm_ms" "$lua_ms" "${ratio}x" "$same"
done
exit $status
