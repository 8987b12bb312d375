#!/usr/bin/env bash
# The benchmark of the whole road, in one run: builds Release in build/rel (with ccache when it is
# on the PATH), generates the BENCH data once under /tmp, starts zvdbsrv and vrexodbcd on free
# loopback ports with a private configuration (bench/stack.sh), writes private odbcinst.ini and
# odbc.ini (data source VrexBench, and VrexBenchNoBulk with Bulkfetch = 0), then measures side by
# side:
# - SELECT * FROM T1 (4 integers) and T16 (16 mixed columns) through unixODBC, the ODBC 3 driver,
#   vrexodbcd, the engine and zvdbsrv, with bound SQL_C_CHAR columns and with SQLGetData per cell,
#   each with the process's heap allocations per steady-state row;
# - the engine's own scan of the same statement in one process (vrex_fetch and vrex_get_result
#   straight on zvdbsrv), which the ODBC rates are set against;
# - the bound scan of a key range of a tenth of the rows (at most 100,000), whose peak memory is set
#   against the whole result's;
# - prepared key lookups (SQLExecute, SQLFetch to the end, SQLFreeStmt(SQL_CLOSE)) on the master
#   M1, p50 and p99, beside the bare loopback round trip measured in the same program.
# One warm-up and --runs measured runs each (default 5); prints Markdown tables of the medians with
# the one-minute load average of the runs, and the checks against the goals. A reader that fails
# is shown as failed with its message, and the others still run. --extra adds the readers the
# drivers do not use as the product does (the wire floor: the driver's session and message classes
# alone) and the driver with Bulkfetch = 0. Stops everything it started, also when interrupted.
#
#   bench/odbc_scan.sh [--rows N] [--runs N] [--extra] [--serve]
#
# --serve starts the stack only, prints ODBCSYSINI, ODBCINI and the data sources, and keeps it up
# in the foreground until interrupted. The password of user bench is in VREX_BENCH_PASSWORD.
set -euo pipefail

stack_name=odbc_scan.sh
# shellcheck source=bench/stack.sh
source "$(dirname "${BASH_SOURCE[0]}")/stack.sh"
rows=1000000
runs=5
extra=0
serve=0
while [ $# -gt 0 ]; do
  case "$1" in
  --rows | --runs)
    [ $# -ge 2 ] || { echo "odbc_scan.sh: $1 needs a number" >&2; exit 2; }
    stack_positive "$1" "$2"
    if [ "$1" = --rows ]; then rows="$2"; else runs="$2"; fi
    shift 2
    ;;
  --extra)
    extra=1
    shift
    ;;
  --serve)
    serve=1
    shift
    ;;
  *)
    echo "usage: bench/odbc_scan.sh [--rows N] [--runs N] [--extra] [--serve]" >&2
    exit 2
    ;;
  esac
done

stack_build bench_odbc_data bench_odbc_scan bench_odbc_engine_scan bench_odbc_wire_scan

# The data, once per row count and layout: the marker is written last, so a cut generation starts
# again.
data="/tmp/vrex-odbc-bench-m1-$rows"
if [ ! -f "$data/complete" ]; then
  rm -rf "$data"
  "$build/bench/bench_odbc_data" --root "$data" --rows "$rows" >/dev/null
  : >"$data/complete"
fi

stack_begin vrex-odbc-scan
# zvdbsrv loads the data before it writes its port file.
stack_zvdbsrv "$data" --capabilities 0x10 --max-memory 8192 --log "$work/zvdbsrv.log"

# vrexodbcd: plain sessions, the two data sources on the database, one user.
password="${VREX_BENCH_PASSWORD:-bench}"
stack_vrexodbcd "$(for dsn in VrexBench VrexBenchNoBulk; do
  printf '[%s]\nDatabase = 127.0.0.1:%s/BENCH\nLogin = bench\nPassword = bench\n' "$dsn" "$db_port"
done)" "$(printf '[bench]\nPassword = %s\n' "$password")"

# The driver manager's private files and the driver's own settings file.
driver="$build/src/driver/libvrex3o64.so"
stack_odbc_ini "$(printf '[VREX Bench]\nDescription = VREX driver\nDriver = %s\nSetup = %s\n' "$driver" "$driver")" "[VrexBench]
Driver = VREX Bench
Server = 127.0.0.1
Service = $odbc_port
[VrexBenchNoBulk]
Driver = VREX Bench
Server = 127.0.0.1
Service = $odbc_port
Bulkfetch = 0"
export VREX_BENCH_PASSWORD="$password"

if [ "$serve" = 1 ]; then
  echo "zvdbsrv on 127.0.0.1:$db_port serving BENCH ($rows rows in T1, T16 and M1), vrexodbcd on 127.0.0.1:$odbc_port"
  echo "export ODBCSYSINI=$ODBCSYSINI ODBCINSTINI=$ODBCINSTINI ODBCINI=$ODBCINI VREXODBC_INI=$VREXODBC_INI"
  echo "DSN=VrexBench (bulk fetch), DSN=VrexBenchNoBulk (Bulkfetch = 0); user bench, password in VREX_BENCH_PASSWORD"
  echo "serving until interrupted"
  wait "$odbc_pid" "$server_pid"
  exit 0
fi

# run_reader TABLE NAME PROGRAM ARGS...: one warm-up and $runs measured runs; each measured line
# goes to $work/lines as "TABLE NAME key=value ...", a failure as "TABLE NAME failed MESSAGE".
: >"$work/lines"
run_reader() {
  local table="$1" name="$2"
  shift 2
  for run in warm $(seq "$runs"); do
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
load_start="$(cut -d ' ' -f 1-3 /proc/loadavg)"
for table in T1 T16; do
  run_reader "$table" engine "$build/bench/bench_odbc_engine_scan" --dsn "127.0.0.1:$db_port/BENCH"
  run_reader "$table" bind "$scan" --dsn VrexBench --mode bind
  run_reader "$table" getdata "$scan" --dsn VrexBench --mode getdata
  run_reader "$table" "bind-upto-$range" "$scan" --dsn VrexBench --mode bind --upto "$range"
  if [ "$extra" = 1 ]; then
    run_reader "$table" floor "$build/bench/bench_odbc_wire_scan" --dsn VrexBench
    run_reader "$table" bind-nobulk "$scan" --dsn VrexBenchNoBulk --mode bind
  fi
done
run_reader M1 lookup "$scan" --dsn VrexBench --mode lookup --upto "$rows"
load_end="$(cut -d ' ' -f 1-3 /proc/loadavg)"

echo "bench/odbc_scan.sh: $rows rows, medians of $runs runs; load average $load_start at the start, $load_end at the end"
echo
# The medians, the tables and the checks.
awk -v rows="$rows" '
function med(key, name,    a, i, j, t, n) {
  n = count[key]
  for (i = 1; i <= n; i++) a[i] = v[key, name, i] + 0
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function sums(key,    i) {
  for (i = 2; i <= count[key]; i++) if (v[key, "checksum", i] != v[key, "checksum", 1]) return v[key, "checksum", 1] " (runs differ)"
  return v[key, "checksum", 1]
}
function ok(key) { return !(key in fail) && count[key] > 0 }
function goal(met) { return met ? "met" : "NOT met" }
{
  key = $1 " " $2
  if (!(key in seen)) { seen[key] = 1; order[++n] = key }
  if ($3 == "failed") { fail[key] = substr($0, length($1) + length($2) + 10); next }
  k = ++count[key]
  for (i = 3; i <= NF; i++) { split($i, kv, "="); v[key, kv[1], k] = kv[2] }
}
END {
  print "| table | reader | rows | cols | rows/s | us/row | fetch s | client CPU s | peak RSS MiB | allocs/row | load1 | checksum | of engine |"
  print "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|"
  for (i = 1; i <= n; i++) {
    key = order[i]; split(key, p, " ")
    if (p[1] == "M1") continue
    if (key in fail) { printf "| %s | %s | failed: %s ||||||||||\n", p[1], p[2], fail[key]; continue }
    engine = p[1] " engine"
    ratio = ok(engine) && p[2] != "engine" ? sprintf("%.2f", med(key, "rows_per_s") / med(engine, "rows_per_s")) : ""
    allocs = v[key, "allocs_per_row", 1] == "" ? "" : sprintf("%.4f", med(key, "allocs_per_row"))
    printf "| %s | %s | %d | %d | %.0f | %.3f | %.3f | %.3f | %.1f | %s | %.2f | %s | %s |\n", p[1], p[2],
      med(key, "rows"), med(key, "cols"), med(key, "rows_per_s"), med(key, "us_per_row"), med(key, "fetch_s"),
      med(key, "client_cpu_s"), med(key, "peak_rss_mib"), allocs, med(key, "load1"), sums(key), ratio
  }
  key = "M1 lookup"
  print ""
  if (key in fail) printf "Key lookups failed: %s\n", fail[key]
  else if (ok(key)) {
    p50 = med(key, "p50_us"); p99 = med(key, "p99_us"); rt = med(key, "loopback_us")
    print "| lookups per run | p50 us | p99 us | loopback round trip us | p50 in round trips | p99 / p50 | load1 |"
    print "|---:|---:|---:|---:|---:|---:|---:|"
    printf "| %d | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f |\n", med(key, "lookups"), p50, p99, rt,
      (rt > 0 ? p50 / rt : 0), (p50 > 0 ? p99 / p50 : 0), med(key, "load1")
  }
  print ""
  for (t = 1; t <= 2; t++) {
    table = t == 1 ? "T1" : "T16"
    engine = table " engine"; bind = table " bind"; getdata = table " getdata"
    if (ok(engine) && ok(bind))
      printf "- %s: bound columns at %.2f of the engine (goal 0.5 or more): %s\n", table,
        med(bind, "rows_per_s") / med(engine, "rows_per_s"), goal((med(bind, "rows_per_s") / med(engine, "rows_per_s")) >= 0.5)
    if (ok(engine) && ok(getdata))
      printf "- %s: SQLGetData at %.2f of the engine (goal 0.4 or more): %s\n", table,
        med(getdata, "rows_per_s") / med(engine, "rows_per_s"), goal((med(getdata, "rows_per_s") / med(engine, "rows_per_s")) >= 0.4)
    for (i = 1; i <= n; i++) {
      key = order[i]; split(key, p, " ")
      if (p[1] == table && p[2] ~ /^bind-upto-/ && ok(key) && ok(bind))
        printf "- %s: peak RSS %.1f MiB on %d rows, %.1f MiB on %d rows: %.1f MiB apart (goal within 8): %s\n",
          table, med(bind, "peak_rss_mib"), med(bind, "rows"), med(key, "peak_rss_mib"), med(key, "rows"),
          med(bind, "peak_rss_mib") - med(key, "peak_rss_mib"), goal((med(bind, "peak_rss_mib") - med(key, "peak_rss_mib")) <= 8)
    }
    for (i = 1; i <= n; i++) {
      key = order[i]; split(key, p, " ")
      if (p[1] == table && (p[2] == "bind" || p[2] == "getdata") && ok(key) && v[key, "allocs_per_row", 1] != "")
        printf "- %s %s: %.4f heap allocations per steady-state row (goal 0): %s\n", table, p[2],
          med(key, "allocs_per_row"), goal((med(key, "allocations")) == 0)
    }
    agree = ""; modes = 0
    for (i = 1; i <= n; i++) {
      key = order[i]; split(key, p, " ")
      if (p[1] != table || p[2] == "floor" || p[2] == "engine" || p[2] ~ /^bind-upto-/ || !ok(key)) continue
      modes++
      if (agree == "") agree = v[key, "checksum", 1]
      else if (agree != v[key, "checksum", 1]) agree = "differ"
    }
    if (modes > 1)
      printf "- %s: checksums of the %d driver modes %s\n", table, modes, agree == "differ" ? "DIFFER" : "agree"
  }
  key = "M1 lookup"
  if (ok(key) && med(key, "loopback_us") > 0) {
    printf "- lookups: p50 %.2f loopback round trips (goal 4 or fewer): %s\n", med(key, "p50_us") / med(key, "loopback_us"),
      goal((med(key, "p50_us")) <= (4 * med(key, "loopback_us")))
    printf "- lookups: p99 %.2f times p50 (goal 3 or less): %s\n", med(key, "p99_us") / med(key, "p50_us"),
      goal((med(key, "p99_us")) <= (3 * med(key, "p50_us")))
  }
}' "$work/lines"
