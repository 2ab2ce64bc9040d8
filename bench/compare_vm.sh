#!/usr/bin/env bash
# Runs each benchmark program of bench/vm on the virtual machine and on Lua 5.4
# side by side (best of three runs each), and prints their times, the ratio
# and whether the checksums agree; then one line "RATIO vm.<program>_vs_lua
# <ratio>" per program for tools to read. A checksum that differs fails the
# script. Usage: compare_vm.sh <optimised build dir>
#
# With --callgrind (compare_vm.sh --callgrind <dir>) it counts executed
# machine instructions under valgrind instead (slow, but repeatable on a
# shared machine); the start-up of each process is included in its count.
set -euo pipefail
mode=time
if [ "${1:-}" = "--callgrind" ]; then
  mode=callgrind
  shift
  command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 1; }
fi
dir="${1:-build/bench}"
here="$(cd "$(dirname "$0")" && pwd)"
driver="$dir/bench/bench_vm"
[ -x "$driver" ] || { echo "missing $driver (make bench builds it)"; exit 1; }
command -v lua5.4 >/dev/null || { echo "lua5.4 is not installed"; exit 1; }

# Instructions executed by a command (callgrind's total), its output on stdout.
count() {
  local out
  out="$(mktemp -d)"
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$@" >"$out/stdout" 2>"$out/stderr"
  local ir
  ir=$(grep -E "^(summary|totals):" "$out/cg" | head -1 | awk '{print $2}')
  echo "$ir $(awk '{print $2}' "$out/stdout")"
  rm -rf "$out"
}

if [ "$mode" = callgrind ]; then
  printf "%-10s %14s %14s %7s  %s\n" program "vm instr" "lua instr" ratio checksum
else
  printf "%-10s %10s %10s %7s  %s\n" program "vm ms" "lua ms" ratio checksum
fi
status=0
ratios=()
for wfs in "$here"/vm/*.wfs; do
  name="$(basename "$wfs" .wfs)"
  if [ "$mode" = callgrind ]; then
    read -r vm vm_sum < <(count "$driver" "$wfs")
    read -r lua lua_sum < <(count lua5.4 "$here/vm/$name.lua")
    width=14
  else
    # Best of three runs each: the machine may be shared.
    vm=""; lua=""
    for _ in 1 2 3; do
      read -r t vm_sum < <("$driver" "$wfs")
      vm=$(awk -v a="$t" -v b="$vm" 'BEGIN { print (b == "" || a < b) ? a : b }')
      read -r t lua_sum < <(lua5.4 "$here/vm/$name.lua")
      lua=$(awk -v a="$t" -v b="$lua" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
    width=10
  fi
  ratio=$(awk -v a="$vm" -v b="$lua" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  if [ "$vm_sum" = "$lua_sum" ]; then same="same ($vm_sum)"; else same="DIFFERENT vm=$vm_sum lua=$lua_sum"; status=1; fi
  printf "%-10s %${width}s %${width}s %7s  %s\n" "$name" "$vm" "$lua" "${ratio}x" "$same"
  ratios+=("RATIO vm.${name}_vs_lua $ratio")
done
printf "%s\n" "${ratios[@]}"
exit $status
