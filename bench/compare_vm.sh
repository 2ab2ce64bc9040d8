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
# counts.
#
# Timed runs go on one processor, the same for both sides (taskset, where
# there is more than one), and in rounds: each round runs both sides back to
# back, the machine first in one round and Lua first in the next, and takes
# the ratio of the two. A program's ratio is the median of its rounds'
# ratios (the times printed are the medians of each side's times), so a
# change of the machine's speed between rounds moves no ratio, and one
# within a round is outvoted.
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

# Rounds of each timed program.
rounds=5

# One processor, the same for both sides, where there is more than one.
pin=()
if command -v taskset >/dev/null; then
  last=$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
  if [ "$(nproc)" -gt 1 ]; then pin=(taskset -c "$last"); fi
fi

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
line() {  # name vm lua width sums [ratio, else vm / lua]
  local ratio same
  ratio=${7:-$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')}
  if [ "$5" = "$6" ]; then same="same ($5)"; else same="DIFFERENT vm=$5 lua=$6"; status=1; fi
  printf "%-10s %${4}s %${4}s %7s  %s\n" "$1" "$2" "$3" "${ratio}x" "$same"
  echo "$ratio" >"$work/ratio"
}

if [ "$mode" = callgrind ]; then
  printf "%-10s %14s %14s %7s  %s\n" program "vm instr" "lua instr" ratio checksum
else
  pinned="unpinned"
  if [ "${#pin[@]}" -gt 0 ]; then pinned="on processor ${pin[2]}"; fi
  echo "times: medians of $rounds paired rounds, $pinned; ratio: the median of the rounds' ratios"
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
    # Paired rounds, alternating which side goes first.
    : >"$work/rounds"
    for ((round = 0; round < rounds; round++)); do
      if ((round % 2 == 0)); then
        read -r vm_t vm_sum < <("${pin[@]}" "$driver" "$wfs")
        read -r lua_t lua_sum < <("${pin[@]}" lua5.4 "$here/vm/$name.lua")
      else
        read -r lua_t lua_sum < <("${pin[@]}" lua5.4 "$here/vm/$name.lua")
        read -r vm_t vm_sum < <("${pin[@]}" "$driver" "$wfs")
      fi
      echo "$vm_t $lua_t" >>"$work/rounds"
    done
    # The medians of each side's times, and of the rounds' ratios.
    read -r vm lua ratio < <(awk '
      function median(v, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
      }
      { a[NR] = $1; b[NR] = $2; r[NR] = ($2 > 0 ? $1 / $2 : 0) }
      END { printf "%.1f %.1f %.2f\n", median(a, NR), median(b, NR), median(r, NR) }' "$work/rounds")
    line "$name" "$vm" "$lua" 10 "$vm_sum" "$lua_sum" "$ratio"
    ratios+=("RATIO vm.${name}_vs_lua $ratio")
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
