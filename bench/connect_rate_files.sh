#!/usr/bin/env bash
# What a connection costs vrexodbcd with small and with large configuration files: builds Release
# in build/rel (bench/stack.sh), starts zvdbsrv with the test fixtures' SHOP database and two
# vrexodbcd, one on small and one on large files, and measures them in interleaved rounds (the
# order of the two turns each round, so that a drift of the machine weighs on both alike), for
# --seconds each with 1 and with --threads client threads: connections per second and the client
# handlers' CPU time per connection (the listener's reaped children in /proc/PID/stat):
# - wire: a TCP connection and its handshake, then the close (no login);
# - login: the handshake and a login as fred to the data source Shop.
# Small is the fixtures' files; large adds 2,000 data sources before Shop and 5,000 users before
# fred (both found last). One warm-up round and --runs measured rounds (default 9); prints a
# Markdown table of the medians with their spread (lowest-highest) and the ratio of large to small
# handler CPU taken round by round. --server PATH measures another build's vrexodbcd (an older
# tree's, for a comparison); the client and zvdbsrv are this tree's.
#
#   bench/connect_rate_files.sh [--runs N] [--seconds S] [--threads N] [--server PATH]
#
# Stops everything it started, also when interrupted.
set -euo pipefail

stack_name=connect_rate_files.sh
# shellcheck source=bench/stack.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack.sh"
runs=9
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

stack_vrexodbcd_dir=small stack_vrexodbcd "$dsn" "$users" "TmpDsn = no"
small_pid="$odbc_pid" small_port="$odbc_port"
stack_vrexodbcd_dir=large stack_vrexodbcd "$many_dsn
$dsn" "$many_users
$users" "TmpDsn = no"
large_pid="$odbc_pid" large_port="$odbc_port"

: >"$work/lines"
# measure SIZE KIND THREADS ARGS...: one line "SIZE KIND THREADS RUN key=value ... cpu_ms=X".
measure() {
  local size="$1" kind="$2" n="$3" pid port
  shift 3
  if [ "$size" = small ]; then pid="$small_pid" port="$small_port"; else pid="$large_pid" port="$large_port"; fi
  local line
  line="$(stack_rate "$pid" --mode wire --server "127.0.0.1:$port" --threads "$n" "$@")"
  [ "$record" = 1 ] && echo "$size $kind $n $run $line" >>"$work/lines"
  return 0
}
for run in warm $(seq "$runs"); do
  record=1
  [ "$run" = warm ] && record=0
  sizes="small large"
  [ "$run" != warm ] && [ $((run % 2)) = 0 ] && sizes="large small"
  for n in 1 "$threads"; do
    for size in $sizes; do
      measure "$size" wire "$n"
      measure "$size" login "$n" --login Shop/fred/fredpw
    done
  done
done

echo "bench/connect_rate_files.sh: medians of $runs interleaved rounds of $seconds s each (lowest-highest); large: $(wc -c <"$work/large/etc/odbc.dsn") + $(wc -c <"$work/large/etc/odbc.user") bytes of data sources and users"
echo
awk '
function sorted(key, name, a,    i, j, t, n) {
  n = count[key]
  for (i = 1; i <= n; i++) a[i] = v[key, name, i] + 0
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n
}
function spread(key, name, fmt,    a, n) {
  n = sorted(key, name, a)
  return sprintf(fmt " (" fmt "-" fmt ")", a[int((n + 1) / 2)], a[1], a[n])
}
$5 == "failed" { failed[$1 " " $2 " " $3] = $0; next }
{
  key = $1 " " $2 " " $3
  if (!(key in count)) order[++keys] = key
  n = ++count[key]
  for (i = 5; i <= NF; i++) { split($i, kv, "="); v[key, kv[1], n] = kv[2] }
  cpu[$1, $2, $3, $4] = v[key, "cpu_ms", n]
  if ($1 == "large") { rounds[$2 " " $3] = rounds[$2 " " $3] " " $4 }
}
END {
  print "| files | kind | threads | connections/s | p50 ms | handler CPU ms per connection |"
  print "|---|---|---|---|---|---|"
  for (k = 1; k <= keys; k++) {
    split(order[k], part, " ")
    printf "| %s | %s | %s | %s | %s | %s |\n", part[1], part[2], part[3], spread(order[k], "per_s", "%.1f"),
      spread(order[k], "p50_ms", "%.2f"), spread(order[k], "cpu_ms", "%.2f")
  }
  print ""
  for (kt in rounds) {
    split(kt, part, " ")
    m = split(rounds[kt], rs, " ")
    r = 0
    for (i = 1; i <= m; i++)
      if (cpu["small", part[1], part[2], rs[i]] > 0) v["ratio " kt, "r", ++r] = cpu["large", part[1], part[2], rs[i]] / cpu["small", part[1], part[2], rs[i]]
    count["ratio " kt] = r
    if (r > 0)
      printf "- %s, %s client thread(s): large/small handler CPU %s over %d rounds (goal 1.1 at most)\n", part[1], part[2],
        spread("ratio " kt, "r", "%.2f"), r
  }
  for (key in failed) print "failed: " failed[key]
}' "$work/lines"
