#!/bin/bash
# The soak's own catalogue server: the demo catalogue in a MariaDB of its own, which the soak stops and
# starts again while it runs.
#   soak-db.sh start DIR PORT   start it (loading the demo catalogue the first time, or when it changed)
#   soak-db.sh stop DIR         stop it
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../scripts/lib/mariadb.sh
source "$root/scripts/lib/mariadb.sh"

action=${1:?start|stop}
dir=${2:?DIR}

case "$action" in
start)
    port=${3:?PORT}
    mariadb_start "$dir" "$port"
    files=("$root/demo/catalogue/schema.sql" "$root/demo/catalogue/data.sql" "$root/demo/catalogue/account.sql")
    sum=$(cat "${files[@]}" | sha256sum | cut -d' ' -f1)
    if [ "$(cat "$dir/catalogue.sum" 2>/dev/null || true)" != "$sum" ]; then
        rm -f "$dir/catalogue.sum"
        for f in "${files[@]}"; do
            mariadb_root "$dir" --default-character-set=utf8mb4 <"$f"
        done
        echo "$sum" >"$dir/catalogue.sum"
    fi
    ;;
stop)
    mariadb_stop "$dir"
    ;;
*)
    echo "usage: $0 start DIR PORT | stop DIR" >&2
    exit 2
    ;;
esac
