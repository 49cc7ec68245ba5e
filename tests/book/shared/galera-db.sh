#!/bin/bash
# A three-node Galera cluster for tests, and for trying the program against one by hand:
#   galera-db.sh start DIR BASE [SQL…]   a new cluster (scripts/lib/galera.sh: ports from BASE); loads the SQL
#                                        files on node 1 and waits until every node has them
#   galera-db.sh stop DIR                stops every node
#   galera-db.sh kill DIR N              ends node N (1 to 3) with SIGKILL
#   galera-db.sh up DIR N                starts node N again and waits until it has caught up
#   galera-db.sh sync DIR                waits until every running node is synced
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../../scripts/lib/galera.sh
source "$here/../../../scripts/lib/galera.sh"

action=${1:?start|stop|kill|up|sync}
dir=${2:?DIR}

running_nodes() {
    local n
    for n in 1 2 3; do
        mariadb_running "$dir/node$n" && echo "$n"
    done
    return 0
}

sync_all() {
    local nodes n
    mapfile -t nodes < <(running_nodes)
    for n in "${nodes[@]}"; do
        galera_wait_synced "$dir" "$n" "${#nodes[@]}"
    done
}

case "$action" in
start)
    base=${3:?BASE}
    shift 3
    started=$SECONDS
    galera_start "$dir" "$base"
    for f in "$@"; do
        mariadb_root "$dir/node1" --default-character-set=utf8mb4 <"$f"
    done
    sync_all
    echo "galera-db.sh: three nodes synced in $((SECONDS - started)) s"
    ;;
stop)
    galera_stop "$dir"
    ;;
kill)
    galera_node_kill "$dir" "${3:?N}"
    ;;
up)
    galera_node_up "$dir" "${3:?N}"
    ;;
sync)
    sync_all
    ;;
*)
    echo "usage: $0 start|stop|kill|up|sync DIR [BASE [SQL…] | N]" >&2
    exit 2
    ;;
esac
