# A MariaDB primary and a replica following its binary log, on loopback, each in a folder of its own
# (sourced, not run; builds on mariadb.sh).
#   replication_start DIR PRIMARY_PORT REPLICA_PORT   starts both (primary in DIR/primary, replica in
#                                                      DIR/replica) and lets the replica follow the primary
#   replication_sync DIR        waits until the replica has applied all the primary has written (status 1
#                                if it has not within a minute)
#   replication_stop DIR        stops both
# Write on the primary only (mariadb_root DIR/primary …); the replica is read-only for every account but root.

# shellcheck source=mariadb.sh
. "$(dirname "${BASH_SOURCE[0]}")/mariadb.sh"

_replication_user=replicator
_replication_password=follows_the_primary

replication_start() {
    local dir=$1 primary_port=$2 replica_port=$3
    mariadb_start "$dir/primary" "$primary_port" --server-id=1 --log-bin=primary-bin --binlog-format=ROW \
        || return 1
    mariadb_start "$dir/replica" "$replica_port" --server-id=2 --read-only=1 --relay-log=replica-relay-bin \
        || return 1
    mariadb_root "$dir/primary" -e "
        CREATE USER IF NOT EXISTS '$_replication_user'@'127.0.0.1' IDENTIFIED BY '$_replication_password';
        GRANT REPLICATION SLAVE ON *.* TO '$_replication_user'@'127.0.0.1';" || return 1
    # Once set up, the replica keeps following the primary across restarts of either.
    if [ -z "$(mariadb_root "$dir/replica" -N -e 'SHOW SLAVE STATUS')" ]; then
        mariadb_root "$dir/replica" -e "
            CHANGE MASTER TO MASTER_HOST='127.0.0.1', MASTER_PORT=$primary_port,
                MASTER_USER='$_replication_user', MASTER_PASSWORD='$_replication_password',
                MASTER_USE_GTID=slave_pos, MASTER_CONNECT_RETRY=1;
            START SLAVE;" || return 1
    fi
    replication_sync "$dir"
}

replication_sync() {
    local dir=$1 position reached
    position=$(mariadb_root "$dir/primary" -N -e 'SELECT @@gtid_binlog_pos') || return 1
    reached=$(mariadb_root "$dir/replica" -N -e "SELECT MASTER_GTID_WAIT('$position', 60)") || return 1
    if [ "$reached" != 0 ]; then
        echo "replication: the replica in $dir/replica did not reach $position; its status:" >&2
        mariadb_root "$dir/replica" -e 'SHOW SLAVE STATUS\G' >&2 || true
        return 1
    fi
}

replication_stop() {
    local dir=$1
    mariadb_stop "$dir/replica"
    mariadb_stop "$dir/primary"
}
