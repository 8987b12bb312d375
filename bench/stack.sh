# shellcheck shell=bash disable=SC2034 # the variables set are the sourcing script's
# The whole stack for the benchmarks that run it (bench/odbc_scan.sh, bench/connect_rate.sh), sourced
# by them: the Release build in build/rel, a private work folder removed at the end, zvdbsrv and
# vrexodbcd on free loopback ports with a private configuration, and the driver manager's private
# odbcinst.ini and odbc.ini. Whatever the functions start is stopped when the script exits, also
# when interrupted; a script that starts more sets stack_more_cleanup to a function that stops it
# (called first).
#
# Before sourcing, set stack_name to the script's name (for messages). Sets here (the source tree)
# and build (build/rel).
#
#   stack_positive OPTION VALUE      exits with a message unless VALUE is a positive number
#   stack_build TARGET...            configures build/rel once (Release, benchmarks on, tests off,
#                                    ccache when on the PATH) and builds the targets
#   stack_begin PREFIX               makes the work folder $work and sets the traps
#   stack_wait_port NAME PID FILE LOG
#                                    waits (two minutes at most) for a server's port file; exits
#                                    with the server's log when it ends first
#   stack_zvdbsrv ROOT ARG...        starts zvdbsrv on the database root; sets server_pid, db_port
#   stack_vrexodbcd DSN USERS [CFG]  starts vrexodbcd with these odbc.dsn and odbc.user texts and
#                                    further [config] lines (each text without its last newline);
#                                    sets odbc_pid, odbc_port (stack_vrexodbcd_binary: another
#                                    build's program; stack_vrexodbcd_dir: a sub-folder of the work
#                                    folder for its files, so that several run at once)
#   stack_children_cpu PID           the CPU seconds (user and system) of PID's reaped children: of
#                                    a vrexodbcd, its client handlers
#   stack_rate PID ARG...            runs bench_connect_rate with ARG... and --seconds $seconds;
#                                    prints its line and cpu_ms=, the CPU of vrexodbcd PID's client
#                                    handlers per connection (none when PID is empty), or "failed
#                                    MESSAGE"
#   stack_odbc_ini INST INI          writes odbcinst.ini and odbc.ini with these texts and an empty
#                                    settings file of the driver, and exports the variables that
#                                    name them
# Threads: none; a shell script.

: "${stack_name:?set stack_name before sourcing bench/stack.sh}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build/rel"
work=""
server_pid=""
odbc_pid=""
stack_more_cleanup=""
stack_servers=""

stack_positive() {
  case "$2" in '' | *[!0-9]* | 0)
    echo "$stack_name: $1 takes a positive number" >&2
    exit 2
    ;;
  esac
}

stack_build() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    local launcher=()
    if command -v ccache >/dev/null; then
      launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVREX_BENCH=ON -DVREX_TESTS=OFF \
      "${launcher[@]}" >/dev/null
  fi
  cmake --build "$build" -j3 --target zvdbsrv vrexodbcd vrex3o64 "$@" >/dev/null
}

stack_stop() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}

stack_cleanup() {
  [ -z "$stack_more_cleanup" ] || "$stack_more_cleanup"
  stack_stop "$odbc_pid"
  for pid in $stack_servers; do
    stack_stop "$pid"
  done
  stack_stop "$server_pid"
  [ -z "$work" ] || rm -rf "$work"
}

stack_begin() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
  trap stack_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

stack_wait_port() {
  for _ in $(seq 1200); do
    [ -s "$3" ] && return 0
    if ! kill -0 "$2" 2>/dev/null; then
      echo "$stack_name: $1 did not start:" >&2
      cat "$4" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  echo "$stack_name: $1 did not report its port" >&2
  exit 1
}

stack_zvdbsrv() {
  local root="$1"
  shift
  "$build/tools/zvdbsrv/zvdbsrv" --root "$root" --port 0 --port-file "$work/port" "$@" 2>"$work/zvdbsrv.err" &
  server_pid=$!
  stack_wait_port zvdbsrv "$server_pid" "$work/port" "$work/zvdbsrv.err"
  db_port="$(cat "$work/port")"
}

stack_vrexodbcd() {
  local dir="$work${stack_vrexodbcd_dir:+/$stack_vrexodbcd_dir}"
  local etc="$dir/etc"
  mkdir -p "$etc" "$dir/lib"
  printf '[config]\nService = 0/4\nNoDns = 1\nLogFile = %s\n' "$dir/vrexodbcd.log" >"$etc/odbc.cfg"
  [ -z "${3:-}" ] || printf '%s\n' "$3" >>"$etc/odbc.cfg"
  printf '%s\n' "$1" >"$etc/odbc.dsn"
  printf '%s\n' "$2" >"$etc/odbc.user"
  : >"$etc/odbc.pswd"
  chmod 0600 "$etc/odbc.cfg" "$etc/odbc.dsn" "$etc/odbc.user" "$etc/odbc.pswd"
  printf '[SOFTWARE\\Brannholt\\VREX\\4.2\\Directories]\netc = %s\nlib = %s\n' "$etc" "$dir/lib" >"$dir/registry"
  rm -f "$dir/odbc-ports"
  VREX_REGISTRY_USER="$dir/registry" VREX_REGISTRY_MACHINE="$dir/no-machine-registry" \
    VREXODBCD_PORT_FILE="$dir/odbc-ports" "${stack_vrexodbcd_binary:-$build/src/server/vrexodbcd}" -c "$etc/odbc.cfg" \
    >"$dir/vrexodbcd.out" 2>&1 &
  odbc_pid=$!
  stack_servers="$stack_servers $odbc_pid"
  stack_wait_port vrexodbcd "$odbc_pid" "$dir/odbc-ports" "$dir/vrexodbcd.out"
  odbc_port="$(head -n 1 "$dir/odbc-ports" | cut -d ' ' -f 1)"
}

stack_children_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{ print ($16 + $17) / hz }' "/proc/$1/stat"
}

stack_rate() {
  local pid="$1" before="" after
  shift
  [ -z "$pid" ] || before="$(stack_children_cpu "$pid")"
  if ! timeout $((seconds * 4 + 60)) "$build/bench/bench_connect_rate" "$@" --seconds "$seconds" \
    >"$work/out" 2>"$work/err"; then
    echo "failed $(head -n 1 "$work/err")"
    return 0
  fi
  if [ -z "$pid" ]; then
    cat "$work/out"
    return 0
  fi
  # The last handlers are reaped a moment after their clients have gone.
  sleep 0.5
  after="$(stack_children_cpu "$pid")"
  echo "$(cat "$work/out") cpu_ms=$(awk -v a="$after" -v b="$before" \
    -v c="$(sed -e 's/.*connects=\([0-9]*\).*/\1/' "$work/out")" 'BEGIN { printf "%.3f", (a - b) * 1000 / c }')"
}

stack_odbc_ini() {
  printf '%s\n' "$1" >"$work/odbcinst.ini"
  printf '%s\n' "$2" >"$work/odbc.ini"
  : >"$work/vrexodbc.ini"
  export ODBCSYSINI="$work" ODBCINSTINI=odbcinst.ini ODBCINI="$work/odbc.ini" VREXODBC_INI="$work/vrexodbc.ini"
}
