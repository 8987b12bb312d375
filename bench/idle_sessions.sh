#!/usr/bin/env bash
# What idle sessions cost vrexodbcd: builds Release in build/rel (bench/stack.sh), starts zvdbsrv
# with the test fixtures' SHOP database and vrexodbcd on free loopback ports, logs --sessions
# sessions in through our ODBC 3 driver (bench/idle_sessions.py; one query each, so every session
# has served a request), and then, over --seconds in which no session does anything, measures
# their client handlers from /proc: user and system CPU time (in clock ticks, rounded down per
# process, so small figures read low), the time on a CPU to the nanosecond (schedstat), voluntary
# context switches, threads. Prints a Markdown table of the figures, the CPU scaled to a minute.
#
#   bench/idle_sessions.sh [--sessions N] [--seconds S]
#
# Needs python3 and unixODBC's libodbc.so.2. Stops everything it started, also when interrupted.
set -euo pipefail

stack_name=idle_sessions.sh
# shellcheck source=bench/stack.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack.sh"
sessions=200
seconds=60
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || { echo "usage: bench/idle_sessions.sh [--sessions N] [--seconds S]" >&2; exit 2; }
  stack_positive "$1" "$2"
  case "$1" in
  --sessions) sessions="$2" ;;
  --seconds) seconds="$2" ;;
  *) echo "usage: bench/idle_sessions.sh [--sessions N] [--seconds S]" >&2; exit 2 ;;
  esac
  shift 2
done

stack_build
stack_begin vrex-idle-sessions
client_pid=""
stop_client() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill -TERM "$client_pid" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
  fi
}
stack_more_cleanup=stop_client

fixtures="$here/tests/fixtures"
stack_zvdbsrv "$fixtures/e2e" --capabilities 0x401a --users "$fixtures/server/db.users"
stack_vrexodbcd "$(sed -e "s|@DB@|127.0.0.1:$db_port|" "$fixtures/e2e/odbc.dsn")" "$(cat "$fixtures/e2e/odbc.user")"

# The sessions stay open while the client's standard input does.
mkfifo "$work/hold"
python3 "$here/bench/idle_sessions.py" "$sessions" \
  "DRIVER={$build/src/driver/libvrex3o64.so};Server=127.0.0.1;Service=$odbc_port;ServerDSN=Shop;UID=fred;PWD=fredpw" \
  "SELECT name FROM items WHERE id = 1" <"$work/hold" >"$work/ready" 2>"$work/client.err" &
client_pid=$!
exec 3>"$work/hold"
for _ in $(seq 1200); do
  grep -q ready "$work/ready" && break
  kill -0 "$client_pid" 2>/dev/null || { cat "$work/client.err" >&2; exit 1; }
  sleep 0.1
done
grep -q ready "$work/ready" || { echo "idle_sessions.sh: the sessions did not log in" >&2; exit 1; }

# sample: one line "handlers cpu_ticks voluntary_switches threads run_ns" over the listener's
# children.
sample() {
  local ticks=0 switches=0 threads=0 count=0 run_ns=0 pid stat rest n
  for pid in $(ps -o pid= --ppid "$odbc_pid"); do
    stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || continue
    rest="${stat##*) }"
    # After the name: state is field 3; utime and stime are fields 14 and 15.
    read -r -a f <<<"$rest"
    ticks=$((ticks + f[11] + f[12]))
    n="$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")"
    threads=$((threads + n))
    switches=$((switches + $(cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ {s += $2} END {print s + 0}')))
    run_ns=$((run_ns + $(cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}')))
    count=$((count + 1))
  done
  echo "$count $ticks $switches $threads $run_ns"
}
read -r count0 ticks0 switches0 threads0 run0 <<<"$(sample)"
sleep "$seconds"
read -r count1 ticks1 switches1 threads1 run1 <<<"$(sample)"
hz="$(getconf CLK_TCK)"
awk -v s="$seconds" -v hz="$hz" -v n="$count1" -v n0="$count0" -v t="$((ticks1 - ticks0))" \
  -v w="$((switches1 - switches0))" -v th="$threads1" -v r="$((run1 - run0))" \
  -v load="$(cut -d ' ' -f 1-3 /proc/loadavg)" 'BEGIN {
  print "| idle sessions | seconds | handler CPU-s (utime+stime) | per minute | handler CPU-s (schedstat) | per minute | voluntary switches/s | threads per handler |"
  print "|---:|---:|---:|---:|---:|---:|---:|---:|"
  printf "| %d | %d | %.2f | %.3f | %.4f | %.4f | %.1f | %.1f |\n", n, s, t / hz, t / hz * 60 / s, r / 1e9,
    r / 1e9 * 60 / s, w / s, th / n
  if (n != n0) printf "\nhandlers at the start: %d, at the end: %d\n", n0, n
  printf "\nload average at the end: %s\n", load
}'
