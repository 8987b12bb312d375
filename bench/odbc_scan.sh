#!/usr/bin/env bash
# The ODBC scan benchmark: builds Release in build/rel, generates the BENCH data once under /tmp,
# starts zvdbsrv and vrexodbcd on free loopback ports with a private configuration, writes private
# odbcinst.ini and odbc.ini (data source VrexBench, and VrexBenchNoBulk with Bulkfetch = 0), then
# reads SELECT * FROM T1 and T16 with each reader: the wire floor (the driver's session and message
# classes alone), the driver with bulk fetch, the driver with Bulkfetch = 0, and SQLGetData per
# cell; plus the driver with bulk fetch over a key range of a tenth of the rows (at most 100,000),
# whose peak memory is set against the whole result's. One warm-up and three measured runs each;
# prints a Markdown table of the medians and the checks. A reader that fails is shown as failed
# with its message, and the others still run. Stops everything it started, also when interrupted.
#
#   bench/odbc_scan.sh [--rows N] [--serve]
#
# --serve starts the stack only, prints ODBCSYSINI, ODBCINI and the data sources, and keeps it up
# in the foreground until interrupted. The password of user bench is in VREX_BENCH_PASSWORD.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/rel"
rows=1000000
serve=0
while [ $# -gt 0 ]; do
  case "$1" in
  --rows)
    [ $# -ge 2 ] || { echo "odbc_scan.sh: --rows needs a number" >&2; exit 2; }
    rows="$2"
    shift 2
    ;;
  --serve)
    serve=1
    shift
    ;;
  *)
    echo "usage: bench/odbc_scan.sh [--rows N] [--serve]" >&2
    exit 2
    ;;
  esac
done
case "$rows" in '' | *[!0-9]*)
  echo "odbc_scan.sh: --rows takes a positive number" >&2
  exit 2
  ;;
esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVREX_BENCH=ON -DVREX_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j3 --target zvdbsrv vrexodbcd vrex3o64 bench_odbc_data bench_odbc_scan \
  bench_odbc_wire_scan >/dev/null

# The data, once per row count: the marker is written last, so a cut generation starts again.
data="/tmp/vrex-odbc-bench-$rows"
if [ ! -f "$data/complete" ]; then
  rm -rf "$data"
  "$build/bench/bench_odbc_data" --root "$data" --rows "$rows" >/dev/null
  : >"$data/complete"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vrex-odbc-scan.XXXXXX")"
server_pid=""
odbc_pid=""
stop() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
cleanup() {
  stop "$odbc_pid"
  stop "$server_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A server writes its port file once it listens (loading the data first); give it two minutes.
#   wait_port NAME PID FILE LOG
wait_port() {
  for _ in $(seq 1200); do
    [ -s "$3" ] && return 0
    if ! kill -0 "$2" 2>/dev/null; then
      echo "odbc_scan.sh: $1 did not start:" >&2
      cat "$4" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  echo "odbc_scan.sh: $1 did not report its port" >&2
  exit 1
}

"$build/tools/zvdbsrv/zvdbsrv" --root "$data" --port 0 --port-file "$work/port" --capabilities 0x10 \
  --log "$work/zvdbsrv.log" 2>"$work/zvdbsrv.err" &
server_pid=$!
wait_port zvdbsrv "$server_pid" "$work/port" "$work/zvdbsrv.err"
db_port="$(cat "$work/port")"

# vrexodbcd: plain sessions, the two data sources on the database, one user.
password="${VREX_BENCH_PASSWORD:-bench}"
etc="$work/etc"
mkdir -p "$etc" "$work/lib"
cat >"$etc/odbc.cfg" <<END
[config]
Service = 0/4
NoDns = 1
LogFile = $work/vrexodbcd.log
END
for dsn in VrexBench VrexBenchNoBulk; do
  printf '[%s]\nDatabase = 127.0.0.1:%s/BENCH\nLogin = bench\nPassword = bench\n' "$dsn" "$db_port"
done >"$etc/odbc.dsn"
printf '[bench]\nPassword = %s\n' "$password" >"$etc/odbc.user"
: >"$etc/odbc.pswd"
chmod 0600 "$etc/odbc.dsn" "$etc/odbc.user" "$etc/odbc.pswd"
printf '[SOFTWARE\\Brannholt\\VREX\\4.2\\Directories]\netc = %s\nlib = %s\n' "$etc" "$work/lib" >"$work/registry"
VREX_REGISTRY_USER="$work/registry" VREX_REGISTRY_MACHINE="$work/no-machine-registry" \
  VREXODBCD_PORT_FILE="$work/odbc-ports" "$build/src/server/vrexodbcd" -c "$etc/odbc.cfg" \
  >"$work/vrexodbcd.out" 2>&1 &
odbc_pid=$!
wait_port vrexodbcd "$odbc_pid" "$work/odbc-ports" "$work/vrexodbcd.out"
odbc_port="$(head -n 1 "$work/odbc-ports" | cut -d ' ' -f 1)"

# The driver manager's private files and the driver's own settings file.
driver="$build/src/driver/libvrex3o64.so"
printf '[VREX Bench]\nDescription = VREX driver\nDriver = %s\nSetup = %s\n' "$driver" "$driver" \
  >"$work/odbcinst.ini"
cat >"$work/odbc.ini" <<END
[VrexBench]
Driver = VREX Bench
Server = 127.0.0.1
Service = $odbc_port
[VrexBenchNoBulk]
Driver = VREX Bench
Server = 127.0.0.1
Service = $odbc_port
Bulkfetch = 0
END
: >"$work/vrexodbc.ini"
export ODBCSYSINI="$work" ODBCINSTINI=odbcinst.ini ODBCINI="$work/odbc.ini" VREXODBC_INI="$work/vrexodbc.ini"
export VREX_BENCH_PASSWORD="$password"

if [ "$serve" = 1 ]; then
  echo "zvdbsrv on 127.0.0.1:$db_port serving BENCH ($rows rows in T1 and T16), vrexodbcd on 127.0.0.1:$odbc_port"
  echo "export ODBCSYSINI=$ODBCSYSINI ODBCINSTINI=$ODBCINSTINI ODBCINI=$ODBCINI VREXODBC_INI=$VREXODBC_INI"
  echo "DSN=VrexBench (bulk fetch), DSN=VrexBenchNoBulk (Bulkfetch = 0); user bench, password in VREX_BENCH_PASSWORD"
  echo "serving until interrupted"
  wait "$odbc_pid" "$server_pid"
  exit 0
fi

# run_reader TABLE NAME PROGRAM ARGS...: one warm-up and three measured runs; each measured line
# goes to $work/lines as "TABLE NAME key=value ...", a failure as "TABLE NAME failed MESSAGE".
: >"$work/lines"
run_reader() {
  local table="$1" name="$2"
  shift 2
  for run in warm 1 2 3; do
    if ! timeout 900 "$@" --user bench --table "$table" >"$work/out" 2>"$work/err"; then
      echo "$table $name failed $(head -n 1 "$work/err" | tr '|' '/')" >>"$work/lines"
      return 0
    fi
    [ "$run" = warm ] || echo "$table $name $(cat "$work/out")" >>"$work/lines"
  done
}

range=$((rows / 10))
[ "$range" -le 100000 ] || range=100000
[ "$range" -ge 1 ] || range=1
scan="$build/bench/bench_odbc_scan"
for table in T1 T16; do
  run_reader "$table" floor "$build/bench/bench_odbc_wire_scan" --dsn VrexBench
  run_reader "$table" bind "$scan" --dsn VrexBench --mode bind
  run_reader "$table" bind-nobulk "$scan" --dsn VrexBenchNoBulk --mode bind
  run_reader "$table" getdata "$scan" --dsn VrexBench --mode getdata
  run_reader "$table" "bind-upto-$range" "$scan" --dsn VrexBench --mode bind --upto "$range"
done

# The medians of three runs, the table and the checks.
awk -v rows="$rows" '
function med(a, b, c) { return a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b)) }
{
  key = $1 " " $2
  if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  if ($3 == "failed") { fail[key] = substr($0, length($1) + length($2) + 10); next }
  k = ++count[key]
  for (i = 3; i <= NF; i++) { split($i, kv, "="); v[key, kv[1], k] = kv[2] }
}
function m(key, name) { return med(v[key, name, 1] + 0, v[key, name, 2] + 0, v[key, name, 3] + 0) }
function allocs(key) { return (key, "allocs_per_row", 1) in v ? sprintf("%.3f", m(key, "allocs_per_row")) : "" }
function sums(key) { return v[key, "checksum", 1] (v[key, "checksum", 2] == v[key, "checksum", 1] && v[key, "checksum", 3] == v[key, "checksum", 1] ? "" : " (runs differ)") }
END {
  print "| table | reader | rows | cols | rows/s | us/row | execute s | fetch s | client CPU s | peak RSS MiB | allocs/row | checksum | of floor |"
  print "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|"
  for (i = 1; i <= n; i++) {
    key = order[i]; split(key, p, " ")
    if (key in fail) { printf "| %s | %s | failed: %s ||||||||||\n", p[1], p[2], fail[key]; continue }
    floor = p[1] " floor"
    ratio = (floor in fail || count[floor] < 3) ? "" : sprintf("%.2f", m(key, "rows_per_s") / m(floor, "rows_per_s"))
    printf "| %s | %s | %d | %d | %.0f | %.3f | %.4f | %.3f | %.3f | %.1f | %s | %s | %s |\n", p[1], p[2],
      m(key, "rows"), m(key, "cols"), m(key, "rows_per_s"), m(key, "us_per_row"), m(key, "execute_s"),
      m(key, "fetch_s"), m(key, "client_cpu_s"), m(key, "peak_rss_mib"), allocs(key), sums(key), ratio
  }
  print ""
  for (t = 1; t <= 2; t++) {
    table = t == 1 ? "T1" : "T16"
    floor = table " floor"; bind = table " bind"
    if (count[floor] == 3 && count[bind] == 3)
      printf "- %s: bulk SQL_C_CHAR binding at %.2f of the wire floor (goal 0.75 or more)\n", table,
        m(bind, "rows_per_s") / m(floor, "rows_per_s")
    for (i = 1; i <= n; i++) {
      key = order[i]; split(key, p, " ")
      if (p[1] == table && p[2] ~ /^bind-upto-/ && count[key] == 3 && count[bind] == 3)
        printf "- %s: peak RSS %.1f MiB on %d rows, %.1f MiB on %d rows: %.1f MiB apart (goal within 8)\n",
          table, m(bind, "peak_rss_mib"), m(bind, "rows"), m(key, "peak_rss_mib"), m(key, "rows"),
          m(bind, "peak_rss_mib") - m(key, "peak_rss_mib")
    }
    agree = ""; modes = 0
    for (i = 1; i <= n; i++) {
      key = order[i]; split(key, p, " ")
      if (p[1] != table || p[2] == "floor" || p[2] ~ /^bind-upto-/ || count[key] != 3) continue
      modes++
      if (agree == "") agree = v[key, "checksum", 1]
      else if (agree != v[key, "checksum", 1]) agree = "differ"
    }
    if (modes > 1)
      printf "- %s: checksums of the %d driver modes %s\n", table, modes, agree == "differ" ? "DIFFER" : "agree"
  }
}' "$work/lines"
