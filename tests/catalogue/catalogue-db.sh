#!/bin/bash
# A catalogue tests' own MariaDB:
#   catalogue-db.sh start DIR PORT [--sql FILE]… [--server OPTION]…
#       runs the server in DIR on 127.0.0.1:PORT with the OPTIONs and (re)loads the FILEs (fixture.sql when
#       none is given); remembers PORT and OPTIONs for `up`
#   catalogue-db.sh stop DIR [PORT]   stops it (also what a test does to take the server away)
#   catalogue-db.sh up DIR            starts it again as it was last started, loading nothing
#   catalogue-db.sh kill DIR          ends it at once with SIGKILL, as a crash would
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/lib/mariadb.sh
source "$here/../../scripts/lib/mariadb.sh"

action=${1:?start|stop|up|kill}
dir=${2:?DIR}

case "$action" in
start)
    port=${3:-14331}
    shift 3 || shift $#
    sql=()
    server=()
    while [ $# -gt 0 ]; do
        case "$1" in
        --sql) sql+=("$2"); shift 2 ;;
        --server) server+=("$2"); shift 2 ;;
        *) echo "catalogue-db.sh: unknown argument $1" >&2; exit 2 ;;
        esac
    done
    [ ${#sql[@]} -gt 0 ] || sql=("$here/fixture.sql")
    mkdir -p "$dir"
    echo "$port" >"$dir/server.args"
    for option in "${server[@]+"${server[@]}"}"; do echo "$option" >>"$dir/server.args"; done
    mariadb_start "$dir" "$port" "${server[@]+"${server[@]}"}"
    for f in "${sql[@]}"; do
        mariadb_root "$dir" --default-character-set=utf8mb4 <"$f"
    done
    ;;
up)
    [ -f "$dir/server.args" ] || { echo "catalogue-db.sh: $dir was never started" >&2; exit 1; }
    mapfile -t args <"$dir/server.args"
    mariadb_start "$dir" "${args[@]}"
    ;;
stop)
    mariadb_stop "$dir"
    ;;
kill)
    if [ -f "$dir/mysqld.pid" ]; then
        pid=$(cat "$dir/mysqld.pid")
        kill -9 "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        rm -f "$dir/mysqld.pid" "$dir/mysqld.sock"
    fi
    ;;
*)
    echo "usage: $0 start|stop|up|kill DIR [PORT] [--sql FILE]… [--server OPTION]…" >&2
    exit 2
    ;;
esac
