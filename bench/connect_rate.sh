#!/usr/bin/env bash
# Connections per second of vrexodbcd beside PostgreSQL's on the same machine, in one run: builds
# Release in build/rel (with ccache when it is on the PATH), starts zvdbsrv with the test fixtures'
# SHOP database and vrexodbcd on free loopback ports, and a private PostgreSQL cluster in a
# temporary folder on a free loopback port (its own initdb; nothing of the system's clusters is
# touched), writes private odbcinst.ini and odbc.ini naming our ODBC 3 driver and psqlODBC, and
# then measures, each for --seconds with 1 and with --threads client threads:
# - odbc: SQLDriverConnect and SQLDisconnect in a loop through unixODBC, vrexodbcd (a login to
#   the data source, its database connect included) and PostgreSQL (psqlODBC);
# - wire: a TCP connection to vrexodbcd, its handshake and the close, without a login: how fast
#   the listener accepts connections and its client handlers are ready.
# One warm-up round and --runs measured rounds (default 5), the servers' measurements of a round
# taken one after the other; prints a Markdown table of the medians with the load average.
#
#   bench/connect_rate.sh [--runs N] [--seconds S] [--threads N] [--pg-auth trust|md5|scram-sha-256]
#
# The PostgreSQL programs come from the Debian package postgresql and psqlODBC from
# odbc-postgresql; install them by hand for this benchmark (the project itself needs neither).
# PostgreSQL logs in with --pg-auth (default trust: no password exchange, its quickest login).
# When run as root the cluster runs as the user postgres. Stops everything it started, also when
# interrupted.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/rel"
runs=5
seconds=2
threads=8
pg_auth=trust
usage() {
  echo "usage: bench/connect_rate.sh [--runs N] [--seconds S] [--threads N] [--pg-auth trust|md5|scram-sha-256]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
  --runs | --seconds | --threads)
    case "$2" in '' | *[!0-9]* | 0) echo "connect_rate.sh: $1 takes a positive number" >&2; exit 2 ;; esac
    case "$1" in --runs) runs="$2" ;; --seconds) seconds="$2" ;; *) threads="$2" ;; esac
    ;;
  --pg-auth)
    case "$2" in trust | md5 | scram-sha-256) pg_auth="$2" ;; *) usage ;; esac
    ;;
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

if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVREX_BENCH=ON -DVREX_TESTS=OFF \
    "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j3 --target zvdbsrv vrexodbcd vrex3o64 bench_connect_rate >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/vrex-connect-rate.XXXXXX")"
pg_dir="$(mktemp -d "${TMPDIR:-/tmp}/vrex-connect-rate-pg.XXXXXX")"
as_pg=()
if [ "$(id -u)" = 0 ]; then
  as_pg=(runuser -u postgres --)
  chown postgres "$pg_dir"
fi
server_pid=""
odbc_pid=""
pg_started=0
stop() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  if [ "$pg_started" = 1 ]; then
    "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  stop "$odbc_pid"
  stop "$server_pid"
  rm -rf "$work" "$pg_dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# wait_port NAME PID FILE LOG: a server writes its port file once it listens.
wait_port() {
  for _ in $(seq 600); do
    [ -s "$3" ] && return 0
    if ! kill -0 "$2" 2>/dev/null; then
      echo "connect_rate.sh: $1 did not start:" >&2
      cat "$4" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  echo "connect_rate.sh: $1 did not report its port" >&2
  exit 1
}

fixtures="$here/tests/fixtures"
"$build/tools/zvdbsrv/zvdbsrv" --root "$fixtures/e2e" --port 0 --port-file "$work/port" --capabilities 0x401a \
  --users "$fixtures/server/db.users" 2>"$work/zvdbsrv.err" &
server_pid=$!
wait_port zvdbsrv "$server_pid" "$work/port" "$work/zvdbsrv.err"
db_port="$(cat "$work/port")"

etc="$work/etc"
mkdir -p "$etc" "$work/lib"
cat >"$etc/odbc.cfg" <<END
[config]
Service = 0/4
NoDns = 1
LogFile = $work/vrexodbcd.log
END
# The server's data source is named as the client's (the driver asks for it by that name).
sed -e "s|@DB@|127.0.0.1:$db_port|" -e 's|^\[Shop\]|[VrexBench]|' "$fixtures/e2e/odbc.dsn" >"$etc/odbc.dsn"
cp "$fixtures/e2e/odbc.user" "$etc/odbc.user"
: >"$etc/odbc.pswd"
chmod 0600 "$etc/odbc.dsn" "$etc/odbc.user" "$etc/odbc.pswd"
printf '[SOFTWARE\\Brannholt\\VREX\\4.2\\Directories]\netc = %s\nlib = %s\n' "$etc" "$work/lib" >"$work/registry"
VREX_REGISTRY_USER="$work/registry" VREX_REGISTRY_MACHINE="$work/no-machine-registry" \
  VREXODBCD_PORT_FILE="$work/odbc-ports" "$build/src/server/vrexodbcd" -c "$etc/odbc.cfg" \
  >"$work/vrexodbcd.out" 2>&1 &
odbc_pid=$!
wait_port vrexodbcd "$odbc_pid" "$work/odbc-ports" "$work/vrexodbcd.out"
odbc_port="$(head -n 1 "$work/odbc-ports" | cut -d ' ' -f 1)"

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

cat >"$work/odbcinst.ini" <<END
[VREX Bench]
Driver = $build/src/driver/libvrex3o64.so
[PostgreSQL Bench]
Driver = $psqlodbc
END
cat >"$work/odbc.ini" <<END
[VrexBench]
Driver = VREX Bench
Server = 127.0.0.1
Service = $odbc_port
[PgBench]
Driver = PostgreSQL Bench
Servername = 127.0.0.1
Port = $pg_port
Database = postgres
END
: >"$work/vrexodbc.ini"
export ODBCSYSINI="$work" ODBCINSTINI=odbcinst.ini ODBCINI="$work/odbc.ini" VREXODBC_INI="$work/vrexodbc.ini"

rate="$build/bench/bench_connect_rate"
# measure KIND THREADS ARGS...: one line "KIND THREADS key=value ..." in $work/lines, or
# "KIND THREADS failed MESSAGE".
: >"$work/lines"
measure() {
  local kind="$1" n="$2"
  shift 2
  if timeout $((seconds * 4 + 60)) "$rate" "$@" --threads "$n" --seconds "$seconds" >"$work/out" 2>"$work/err"; then
    [ "$record" = 1 ] && echo "$kind $n $(cat "$work/out")" >>"$work/lines"
  else
    [ "$record" = 1 ] && echo "$kind $n failed $(head -n 1 "$work/err")" >>"$work/lines"
  fi
  return 0
}
load_start="$(cut -d ' ' -f 1-3 /proc/loadavg)"
for run in warm $(seq "$runs"); do
  record=1
  [ "$run" = warm ] && record=0
  for n in 1 "$threads"; do
    measure vrexodbcd-odbc "$n" --mode odbc --connect "DSN=VrexBench;UID=fred;PWD=fredpw"
    measure postgresql-odbc "$n" --mode odbc --connect "DSN=PgBench;UID=postgres;PWD=bench"
    measure vrexodbcd-wire "$n" --mode wire --server "127.0.0.1:$odbc_port"
  done
done
load_end="$(cut -d ' ' -f 1-3 /proc/loadavg)"

echo "bench/connect_rate.sh: medians of $runs runs of $seconds s each; PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') with host auth $pg_auth; load average $load_start at the start, $load_end at the end"
echo
awk '
function med(key, name,    a, i, j, t, n) {
  n = count[key]
  for (i = 1; i <= n; i++) a[i] = v[key, name, i] + 0
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
  key = $1 " " $2
  if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  if ($3 == "failed") { fail[key] = fail[key] + 1; why[key] = substr($0, length($1) + length($2) + 10); next }
  k = ++count[key]
  for (i = 3; i <= NF; i++) { split($i, kv, "="); v[key, kv[1], k] = kv[2] }
  all[key] = all[key] " " sprintf("%.0f", v[key, "per_s", k])
}
END {
  print "| what | client threads | connections/s | p50 ms | p99 ms | failed connections | runs (connections/s) |"
  print "|---|---:|---:|---:|---:|---:|---|"
  for (i = 1; i <= n; i++) {
    key = order[i]; split(key, p, " ")
    if (count[key] == 0) { printf "| %s | %s | failed: %s |||||\n", p[1], p[2], why[key]; continue }
    printf "| %s | %s | %.0f | %.2f | %.2f | %d | %s |\n", p[1], p[2], med(key, "per_s"), med(key, "p50_ms"),
      med(key, "p99_ms"), med(key, "failures"), all[key]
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
}' "$work/lines"
