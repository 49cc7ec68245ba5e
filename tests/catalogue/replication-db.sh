#!/bin/bash
# A replicated catalogue for tests, and for trying the program against one by hand:
#   replication-db.sh start DIR PRIMARY_PORT REPLICA_PORT [SQL…]
#       a primary on 127.0.0.1:PRIMARY_PORT and a replica following it on 127.0.0.1:REPLICA_PORT; loads the
#       SQL files (fixture.sql when none is given) on the primary and waits until the replica has them
#   replication-db.sh stop DIR                      stops both
#   replication-db.sh stop-primary|up-primary DIR   takes the primary away or brings it back
#   replication-db.sh sync DIR                      waits until the replica has caught up
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../scripts/lib/replication.sh
source "$here/../../scripts/lib/replication.sh"

action=${1:?start|stop|stop-primary|up-primary|sync}
dir=${2:?DIR}

case "$action" in
start)
    primary_port=${3:?PRIMARY_PORT}
    replica_port=${4:?REPLICA_PORT}
    shift 4
    sql=("$@")
    [ ${#sql[@]} -gt 0 ] || sql=("$here/fixture.sql")
    mkdir -p "$dir"
    echo "$primary_port" >"$dir/primary.port"
    replication_start "$dir" "$primary_port" "$replica_port"
    for f in "${sql[@]}"; do
        mariadb_root "$dir/primary" --default-character-set=utf8mb4 <"$f"
    done
    replication_sync "$dir"
    ;;
stop)
    replication_stop "$dir"
    ;;
stop-primary)
    mariadb_stop "$dir/primary"
    ;;
up-primary)
    mariadb_start "$dir/primary" "$(cat "$dir/primary.port")" --server-id=1 --log-bin=primary-bin \
        --binlog-format=ROW
    ;;
sync)
    replication_sync "$dir"
    ;;
*)
    echo "usage: $0 start|stop|stop-primary|up-primary|sync DIR [PRIMARY_PORT REPLICA_PORT [SQL…]]" >&2
    exit 2
    ;;
esac
