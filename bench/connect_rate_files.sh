#!/usr/bin/env bash
# What a connection costs vrexodbcd with small and with large configuration files: builds Release
# in build/rel (bench/stack.sh), starts zvdbsrv with the test fixtures' SHOP database, and for each
# size starts vrexodbcd on that configuration and measures, for --seconds each with 1 and with
# --threads client threads, connections per second and the client handlers' CPU time per
# connection (the listener's reaped children in /proc/PID/stat):
# - wire: a TCP connection and its handshake, then the close (no login);
# - login: the handshake and a login as fred to the data source Shop.
# Small is the fixtures' files; large adds 2,000 data sources before Shop and 5,000 users before
# fred (both found last). One warm-up round and --runs measured rounds (default 3); prints a
# Markdown table of the medians. --server PATH measures another build's vrexodbcd (an older tree's,
# for a comparison); the client and zvdbsrv are this tree's.
#
#   bench/connect_rate_files.sh [--runs N] [--seconds S] [--threads N] [--server PATH]
#
# Stops everything it started, also when interrupted.
set -euo pipefail

stack_name=connect_rate_files.sh
# shellcheck source=bench/stack.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack.sh"
runs=3
seconds=2
threads=8
usage() {
  echo "usage: bench/connect_rate_files.sh [--runs N] [--seconds S] [--threads N] [--server PATH]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
  --runs | --seconds | --threads)
    stack_positive "$1" "$2"
    case "$1" in --runs) runs="$2" ;; --seconds) seconds="$2" ;; *) threads="$2" ;; esac
    ;;
  --server) stack_vrexodbcd_binary="$2" ;;
  *) usage ;;
  esac
  shift 2
done

stack_build bench_connect_rate
stack_begin vrex-connect-files
fixtures="$here/tests/fixtures"
stack_zvdbsrv "$fixtures/e2e" --capabilities 0x401a --users "$fixtures/server/db.users"
dsn="$(sed -e "s|@DB@|127.0.0.1:$db_port|" "$fixtures/e2e/odbc.dsn")"
users="$(cat "$fixtures/e2e/odbc.user")"
# 2,000 data sources and 5,000 users ahead of the ones the clients name.
many_dsn="$(awk -v db="127.0.0.1:$db_port" 'BEGIN { for (i = 1; i <= 2000; i++)
  printf "[Source%04d]\nDatabase = %s/SHOP\nLogin = dbuser\nPassword = dbpass\nUserList = user%04d, fred\nEnableWrite = readonly\n\n", i, db, i }')"
many_users="$(awk 'BEGIN { for (i = 1; i <= 5000; i++)
  printf "[user%04d]\nPassword = secret%04d\nName = User number %d\nGroupList = staff, group%02d\n\n", i, i, i, i % 50 }')"

rate="$build/bench/bench_connect_rate"
# The CPU seconds (user and system) of the listener's reaped children.
children_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ print ($16 + $17) / hz }' "/proc/$odbc_pid/stat"
}
: >"$work/lines"
# measure SIZE KIND THREADS ARGS...: one line "SIZE KIND THREADS key=value ... cpu_ms=X".
measure() {
  local size="$1" kind="$2" n="$3" before after
  shift 3
  before="$(children_cpu)"
  if timeout $((seconds * 4 + 60)) "$rate" "$@" --threads "$n" --seconds "$seconds" >"$work/out" 2>"$work/err"; then
    # The last handlers are reaped a moment after their clients have gone.
    sleep 0.5
    after="$(children_cpu)"
    [ "$record" = 1 ] && echo "$size $kind $n $(cat "$work/out") cpu_ms=$(awk -v a="$after" -v b="$before" \
      -v c="$(sed -e 's/.*connects=\([0-9]*\).*/\1/' "$work/out")" 'BEGIN { printf "%.2f", (a - b) * 1000 / c }')" \
      >>"$work/lines"
  else
    [ "$record" = 1 ] && echo "$size $kind $n failed $(head -n 1 "$work/err")" >>"$work/lines"
  fi
  return 0
}
for size in small large; do
  rm -f "$work/odbc-ports"
  if [ "$size" = small ]; then
    stack_vrexodbcd "$dsn" "$users" "TmpDsn = no"
  else
    stack_vrexodbcd "$many_dsn
$dsn" "$many_users
$users" "TmpDsn = no"
  fi
  for run in warm $(seq "$runs"); do
    record=1
    [ "$run" = warm ] && record=0
    for n in 1 "$threads"; do
      measure "$size" wire "$n" --mode wire --server "127.0.0.1:$odbc_port"
      measure "$size" login "$n" --mode wire --server "127.0.0.1:$odbc_port" --login Shop/fred/fredpw
    done
  done
  stack_stop "$odbc_pid"
  odbc_pid=""
done

echo "bench/connect_rate_files.sh: medians of $runs runs of $seconds s each; large: $(wc -c <"$work/etc/odbc.dsn") + $(wc -c <"$work/etc/odbc.user") bytes of data sources and users"
echo
awk '
function med(key, name,    a, i, j, t, n) {
  n = count[key]
  for (i = 1; i <= n; i++) a[i] = v[key, name, i] + 0
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return a[int((n + 1) / 2)]
}
$4 == "failed" { failed[$1 " " $2 " " $3] = $0; next }
{
  key = $1 " " $2 " " $3
  if (!(key in count)) order[++keys] = key
  n = ++count[key]
  for (i = 4; i <= NF; i++) { split($i, kv, "="); v[key, kv[1], n] = kv[2] }
}
END {
  print "| files | kind | threads | connections/s | p50 ms | handler CPU ms per connection |"
  print "|---|---|---|---|---|---|"
  for (k = 1; k <= keys; k++) {
    split(order[k], part, " ")
    printf "| %s | %s | %s | %.1f | %.2f | %.2f |\n", part[1], part[2], part[3], med(order[k], "per_s"), med(order[k], "p50_ms"), med(order[k], "cpu_ms")
  }
  for (key in failed) print "failed: " failed[key]
}' "$work/lines"
