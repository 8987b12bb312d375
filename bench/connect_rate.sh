#!/usr/bin/env bash
# Connections per second of vrexodbcd beside PostgreSQL's on the same machine, in one run: builds
# Release in build/rel (with ccache when it is on the PATH), starts zvdbsrv with the test fixtures'
# SHOP database and vrexodbcd on free loopback ports (bench/stack.sh), and a private PostgreSQL
# cluster in a temporary folder on a free loopback port (its own initdb; nothing of the system's
# clusters is touched), writes private odbcinst.ini and odbc.ini naming our ODBC 3 driver and
# psqlODBC, and then measures, each for --seconds with 1 and with --threads client threads:
# - odbc: SQLDriverConnect and SQLDisconnect in a loop through unixODBC, vrexodbcd (a login to
#   the data source, its database connect included) and PostgreSQL (psqlODBC);
# - wire: a TCP connection to vrexodbcd, its handshake and the close, without a login: how fast
#   the listener accepts connections and its client handlers are ready.
# With --against PATH, another build's vrexodbcd (an older tree's) runs beside it on the same
# configuration and is measured in the same rounds (vrexodbcd-against), the order of the two turning
# each round.
# One warm-up round and --runs measured rounds (default 5), the servers' measurements of a round
# taken one after the other; prints a Markdown table of the medians with the load average, with
# vrexodbcd's client handlers' CPU per connection (the listener's reaped children in /proc), and
# with --against the ratio of the two builds' handler CPU taken round by round.
#
#   bench/connect_rate.sh [--runs N] [--seconds S] [--threads N] [--pg-auth trust|md5|scram-sha-256]
#                         [--against PATH]
#
# The PostgreSQL programs come from the Debian package postgresql and psqlODBC from
# odbc-postgresql; install them by hand for this benchmark (the project itself needs neither).
# PostgreSQL logs in with --pg-auth (default trust: no password exchange, its quickest login);
# vrexodbcd runs with its default settings, login throttle included (NoDns = 1 aside: the peers
# are 127.0.0.1).
# When run as root the cluster runs as the user postgres. Stops everything it started, also when
# interrupted.
set -euo pipefail

stack_name=connect_rate.sh
# shellcheck source=bench/stack.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack.sh"
runs=5
seconds=2
threads=8
pg_auth=trust
against=""
usage() {
  echo "usage: bench/connect_rate.sh [--runs N] [--seconds S] [--threads N] [--pg-auth trust|md5|scram-sha-256] [--against PATH]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
  --runs | --seconds | --threads)
    stack_positive "$1" "$2"
    case "$1" in --runs) runs="$2" ;; --seconds) seconds="$2" ;; *) threads="$2" ;; esac
    ;;
  --pg-auth)
    case "$2" in trust | md5 | scram-sha-256) pg_auth="$2" ;; *) usage ;; esac
    ;;
  --against) against="$2" ;;
  *) usage ;;
  esac
  shift 2
done

pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
psqlodbc="$(ls /usr/lib/*/odbc/psqlodbcw.so 2>/dev/null | head -n 1)"
if [ -z "$pg_bin" ] || [ -z "$psqlodbc" ]; then
  echo "connect_rate.sh: needs the Debian packages postgresql and odbc-postgresql (apt-get install postgresql odbc-postgresql)" >&2
  exit 1
fi

stack_build bench_connect_rate
stack_begin vrex-connect-rate
pg_dir=""
pg_started=0
as_pg=()
stop_pg() {
  if [ "$pg_started" = 1 ]; then
    "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  [ -z "$pg_dir" ] || rm -rf "$pg_dir"
}
stack_more_cleanup=stop_pg
pg_dir="$(mktemp -d "${TMPDIR:-/tmp}/vrex-connect-rate-pg.XXXXXX")"
if [ "$(id -u)" = 0 ]; then
  as_pg=(runuser -u postgres --)
  chown postgres "$pg_dir"
fi

fixtures="$here/tests/fixtures"
stack_zvdbsrv "$fixtures/e2e" --capabilities 0x401a --users "$fixtures/server/db.users"
# The server's data source is named as the client's (the driver asks for it by that name). All
# clients log in from one address, many at once, under the default throttle: a peer that has not
# failed logs in at once.
vrex_dsn="$(sed -e "s|@DB@|127.0.0.1:$db_port|" -e 's|^\[Shop\]|[VrexBench]|' "$fixtures/e2e/odbc.dsn")"
stack_vrexodbcd "$vrex_dsn" "$(cat "$fixtures/e2e/odbc.user")"
vrex_pid="$odbc_pid" vrex_port="$odbc_port"
against_pid="" against_port=""
if [ -n "$against" ]; then
  stack_vrexodbcd_binary="$against" stack_vrexodbcd_dir=against \
    stack_vrexodbcd "${vrex_dsn/\[VrexBench\]/[VrexAgainst]}" "$(cat "$fixtures/e2e/odbc.user")"
  against_pid="$odbc_pid" against_port="$odbc_port"
fi

# PostgreSQL: a cluster of its own on a free loopback port, its socket in its own folder.
pg_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
echo bench >"$pg_dir/password"
[ "$(id -u)" = 0 ] && chown postgres "$pg_dir/password"
"${as_pg[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres --auth-local=trust --auth-host="$pg_auth" \
  --pwfile="$pg_dir/password" >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log" >&2; exit 1; }
"${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/postgres.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $pg_dir -c max_connections=200" start >/dev/null ||
  { cat "$pg_dir/postgres.log" >&2; exit 1; }
pg_started=1

stack_odbc_ini "[VREX Bench]
Driver = $build/src/driver/libvrex3o64.so
[PostgreSQL Bench]
Driver = $psqlodbc" "[VrexBench]
Driver = VREX Bench
Server = 127.0.0.1
Service = $vrex_port
[PgBench]
Driver = PostgreSQL Bench
Servername = 127.0.0.1
Port = $pg_port
Database = postgres
[VrexAgainst]
Driver = VREX Bench
Server = 127.0.0.1
Service = ${against_port:-0}"

# measure KIND THREADS PID ARGS...: one line "KIND THREADS RUN key=value ..." in $work/lines, or
# "KIND THREADS RUN failed MESSAGE".
: >"$work/lines"
measure() {
  local kind="$1" n="$2" pid="$3" line
  shift 3
  line="$(stack_rate "$pid" "$@" --threads "$n")"
  [ "$record" = 1 ] && echo "$kind $n $run $line" >>"$work/lines"
  return 0
}
# vrex_measure NAME PID PORT THREADS: the ODBC and the wire connections of one vrexodbcd.
vrex_measure() {
  measure "$1-odbc" "$4" "$2" --mode odbc --connect "DSN=$([ "$1" = vrexodbcd ] && echo VrexBench || echo VrexAgainst);UID=fred;PWD=fredpw"
  measure "$1-wire" "$4" "$2" --mode wire --server "127.0.0.1:$3"
}
load_start="$(cut -d ' ' -f 1-3 /proc/loadavg)"
for run in warm $(seq "$runs"); do
  record=1
  [ "$run" = warm ] && record=0
  for n in 1 "$threads"; do
    measure postgresql-odbc "$n" "" --mode odbc --connect "DSN=PgBench;UID=postgres;PWD=bench"
    if [ -n "$against" ] && [ "$run" != warm ] && [ $((run % 2)) = 0 ]; then
      vrex_measure vrexodbcd-against "$against_pid" "$against_port" "$n"
      vrex_measure vrexodbcd "$vrex_pid" "$vrex_port" "$n"
    else
      vrex_measure vrexodbcd "$vrex_pid" "$vrex_port" "$n"
      [ -z "$against" ] || vrex_measure vrexodbcd-against "$against_pid" "$against_port" "$n"
    fi
  done
done
load_end="$(cut -d ' ' -f 1-3 /proc/loadavg)"

echo "bench/connect_rate.sh: medians of $runs runs of $seconds s each; PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') with host auth $pg_auth, vrexodbcd with its defaults; load average $load_start at the start, $load_end at the end"
echo
awk '
function sorted(key, name, a,    i, j, t, n) {
  n = count[key]
  for (i = 1; i <= n; i++) a[i] = v[key, name, i] + 0
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n
}
function med(key, name,    a, n) {
  n = sorted(key, name, a)
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function spread(key, name, fmt,    a, n) {
  n = sorted(key, name, a)
  return sprintf(fmt " (" fmt "-" fmt ")", med(key, name), a[1], a[n])
}
{
  key = $1 " " $2
  if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  if ($4 == "failed") { fail[key] = fail[key] + 1; why[key] = substr($0, length($1) + length($2) + length($3) + 11); next }
  k = ++count[key]
  for (i = 4; i <= NF; i++) { split($i, kv, "="); v[key, kv[1], k] = kv[2]; round[key, kv[1], $3] = kv[2] }
  runs[$3] = 1
  all[key] = all[key] " " sprintf("%.0f", v[key, "per_s", k])
}
END {
  print "| what | client threads | connections/s | p50 ms | p99 ms | failed connections | handler CPU ms per connection | runs (connections/s) |"
  print "|---|---:|---:|---:|---:|---:|---:|---|"
  for (i = 1; i <= n; i++) {
    key = order[i]; split(key, p, " ")
    if (count[key] == 0) { printf "| %s | %s | failed: %s ||||||\n", p[1], p[2], why[key]; continue }
    printf "| %s | %s | %.0f | %.2f | %.2f | %d | %s | %s |\n", p[1], p[2], med(key, "per_s"), med(key, "p50_ms"),
      med(key, "p99_ms"), med(key, "failures"), v[key, "cpu_ms", 1] == "" ? "" : spread(key, "cpu_ms", "%.2f"), all[key]
  }
  print ""
  for (i = 1; i <= n; i++) {
    key = order[i]; split(key, p, " ")
    if (p[1] != "vrexodbcd-odbc" || count[key] == 0) continue
    pg = "postgresql-odbc " p[2]
    if (count[pg] > 0)
      printf "- %s client thread(s): vrexodbcd at %.2f of PostgreSQL'"'"'s connect rate (goal 1 or more): %s\n", p[2],
        med(key, "per_s") / med(pg, "per_s"), (med(key, "per_s") >= med(pg, "per_s")) ? "met" : "NOT met"
  }
  # This build against the other, round by round: handler CPU and connection rate.
  for (i = 1; i <= n; i++) {
    key = order[i]; split(key, p, " ")
    if (p[1] !~ /^vrexodbcd-(odbc|wire)$/) continue
    other = p[1]; sub(/^vrexodbcd/, "vrexodbcd-against", other); other = other " " p[2]
    if (count[other] == 0 || count[key] == 0) continue
    r = 0
    for (run in runs)
      if (round[other, "cpu_ms", run] > 0 && round[other, "per_s", run] > 0) {
        r++
        v["cpu " key, "x", r] = round[key, "cpu_ms", run] / round[other, "cpu_ms", run]
        v["rate " key, "x", r] = round[key, "per_s", run] / round[other, "per_s", run]
      }
    count["cpu " key] = r; count["rate " key] = r
    if (r > 0)
      printf "- %s, %s client thread(s), this build to the other over %d rounds: handler CPU %s, connections/s %s\n",
        p[1], p[2], r, spread("cpu " key, "x", "%.2f"), spread("rate " key, "x", "%.2f")
  }
}' "$work/lines"
