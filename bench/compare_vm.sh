#!/usr/bin/env bash
# Runs each benchmark program of bench/vm on the virtual machine and on Lua 5.4
# side by side, and prints their times, the ratio and whether the checksums
# agree; then one line "RATIO vm.<program>_vs_lua <ratio>" per program for
# tools to read. A checksum that differs fails the script.
#
# Both sides run the same program: the same loops over the same values, and
# since the machine's numbers are reals, Lua's are floats too (its loops
# count in floats, as the machine's do). Each side times its program from
# the inside, in processor time (Lua's os.clock), so neither side's start-up
# counts; the best of three runs each.
#
# The programs named in `counted` are also measured in executed machine
# instructions under valgrind's callgrind, which a shared machine does not
# disturb: each side's count less that of an empty program on the same side
# (its start-up and shut-down), so the ratio is that of the programs' loops
# alone. Their lines are "RATIO vm.<program>_instructions_vs_lua <ratio>".
# Without valgrind those lines are skipped with a note.
#
# A program may also have a Lua form written with integers (<program>_int.lua,
# the form a Lua programmer would write: `local i, c = 0, 0`), whose loops
# then count in Lua integers while the machine's still count in reals. The
# programs named in `integer` are counted against it as well, in executed
# instructions as above: "RATIO vm.<program>_instructions_vs_lua_int <ratio>".
# Both sides run the same loop over the same values to the same checksum;
# the machine does its arithmetic on doubles, Lua on 64-bit integers.
#
# Usage: compare_vm.sh <optimised build dir>
#
# With --callgrind (compare_vm.sh --callgrind <dir>) it counts every program
# in instructions instead of time (slow, but repeatable).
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

# The programs whose executed instructions are compared in every run.
counted=(modloop)
# The programs also counted against their Lua form written with integers.
integer=(modloop)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The empty programs: what either side executes besides a program's loops.
printf '#main\nreturn 0;\n' >"$work/empty.wfs"
printf 'print(string.format("%%.1f %%.6f", 0, 0))\n' >"$work/empty.lua"

# Instructions executed by a command (callgrind's total), its output on stdout.
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/cg" "$@" >"$work/stdout" 2>"$work/stderr"
  local ir
  ir=$(grep -E "^(summary|totals):" "$work/cg" | head -1 | awk '{print $2}')
  echo "$ir $(awk '{print $2}' "$work/stdout")"
}

# Instructions of a program less those of the empty program of its side.
vm_empty=""; lua_empty=""
# An optional second argument names the Lua form (default: <name>.lua).
count_both() {
  local name="$1" lua_file="${2:-$1.lua}"
  if [ -z "$vm_empty" ]; then
    read -r vm_empty _ < <(count "$driver" "$work/empty.wfs")
    read -r lua_empty _ < <(count lua5.4 "$work/empty.lua")
  fi
  local vm vm_sum lua lua_sum
  read -r vm vm_sum < <(count "$driver" "$here/vm/$name.wfs")
  read -r lua lua_sum < <(count lua5.4 "$here/vm/$lua_file")
  echo "$((vm - vm_empty)) $vm_sum $((lua - lua_empty)) $lua_sum"
}

status=0
ratios=()
line() {  # name vm lua width sums
  local ratio same
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  if [ "$5" = "$6" ]; then same="same ($5)"; else same="DIFFERENT vm=$5 lua=$6"; status=1; fi
  printf "%-10s %${4}s %${4}s %7s  %s\n" "$1" "$2" "$3" "${ratio}x" "$same"
  echo "$ratio" >"$work/ratio"
}

if [ "$mode" = callgrind ]; then
  printf "%-10s %14s %14s %7s  %s\n" program "vm instr" "lua instr" ratio checksum
else
  printf "%-10s %10s %10s %7s  %s\n" program "vm ms" "lua ms" ratio checksum
fi
for wfs in "$here"/vm/*.wfs; do
  name="$(basename "$wfs" .wfs)"
  if [ "$mode" = callgrind ]; then
    read -r vm vm_sum lua lua_sum < <(count_both "$name")
    line "$name" "$vm" "$lua" 14 "$vm_sum" "$lua_sum"
    ratios+=("RATIO vm.${name}_instructions_vs_lua $(cat "$work/ratio")")
    if [[ " ${integer[*]} " == *" $name "* ]]; then
      read -r vm vm_sum lua lua_sum < <(count_both "$name" "${name}_int.lua")
      line "${name}_int" "$vm" "$lua" 14 "$vm_sum" "$lua_sum"
      ratios+=("RATIO vm.${name}_instructions_vs_lua_int $(cat "$work/ratio")")
    fi
  else
    # Best of three runs each: the machine may be shared.
    vm=""; lua=""
    for _ in 1 2 3; do
      read -r t vm_sum < <("$driver" "$wfs")
      vm=$(awk -v a="$t" -v b="$vm" 'BEGIN { print (b == "" || a < b) ? a : b }')
      read -r t lua_sum < <(lua5.4 "$here/vm/$name.lua")
      lua=$(awk -v a="$t" -v b="$lua" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
    line "$name" "$vm" "$lua" 10 "$vm_sum" "$lua_sum"
    ratios+=("RATIO vm.${name}_vs_lua $(cat "$work/ratio")")
  fi
done
if [ "$mode" = time ]; then
  if command -v valgrind >/dev/null; then
    printf "%-10s %14s %14s %7s  %s\n" program "vm instr" "lua instr" ratio checksum
    for name in "${counted[@]}"; do
      read -r vm vm_sum lua lua_sum < <(count_both "$name")
      line "$name" "$vm" "$lua" 14 "$vm_sum" "$lua_sum"
      ratios+=("RATIO vm.${name}_instructions_vs_lua $(cat "$work/ratio")")
    done
    for name in "${integer[@]}"; do
      read -r vm vm_sum lua lua_sum < <(count_both "$name" "${name}_int.lua")
      line "${name}_int" "$vm" "$lua" 14 "$vm_sum" "$lua_sum"
      ratios+=("RATIO vm.${name}_instructions_vs_lua_int $(cat "$work/ratio")")
    done
  else
    echo "valgrind is not installed: no instruction counts"
  fi
fi
printf "%s\n" "${ratios[@]}"
exit $status
