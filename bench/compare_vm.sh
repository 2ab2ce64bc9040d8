#!/usr/bin/env bash
# Runs each benchmark program of bench/vm on the virtual machine and on Lua 5.4
# side by side, and prints their times, the ratio and whether the checksums
# agree. Usage: compare_vm.sh <optimised build dir>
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
  read -r vm_ms vm_sum < <("$driver" "$wfs")
  read -r lua_ms lua_sum < <(lua5.4 "$here/vm/$name.lua")
  ratio=$(awk -v a="$vm_ms" -v b="$lua_ms" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  if [ "$vm_sum" = "$lua_sum" ]; then same="same ($vm_sum)"; else same="DIFFERENT vm=$vm_sum lua=$lua_sum"; status=1; fi
  printf "%-10s %10s %10s %7s  %s\n" "$name" "$vm_ms" "$lua_ms" "${ratio}x" "$same"
done
"$driver"
exit $status
