# A three-node Galera cluster on loopback, each node a MariaDB server in a folder of its own (sourced, not run;
# builds on mariadb.sh).
#   galera_start DIR BASE      a new cluster in DIR/node1..3 (whatever they held is removed): node 1 bootstraps it,
#                              nodes 2 and 3 join; returns when all three are synced
#   galera_node_up DIR N       starts node N again (after a crash, from the position its storage recovers) and
#                              waits until it has rejoined and is synced
#   galera_node_kill DIR N     ends node N at once with SIGKILL, as a crash or a power cut would
#   galera_node_stop DIR N     stops node N cleanly
#   galera_wait_synced DIR N [SIZE]  waits until node N is synced in a primary component of SIZE nodes (3)
#   galera_stop DIR            stops every node still running
# Ports, from BASE: client BASE+N-1, group communication BASE+3+N-1, incremental state transfer BASE+6+N-1.
#
# Nodes 2 and 3 start from a copy of node 1's data taken after its first, clean stop, and a node that comes back
# after a crash starts from the position its storage recovers: both catch up by an incremental transfer from the
# others' write-set caches. A full transfer, should one be needed, goes by mysqldump to the joiner's client port
# (quick for test data, and the other methods' scripts wait tens of seconds each).

# shellcheck source=mariadb.sh
. "$(dirname "${BASH_SOURCE[0]}")/mariadb.sh"

# The account a donor uses for a transfer by mysqldump (made on node 1 before the others take their first copy from it).
_galera_sst_account=state_transfer
_galera_sst_password=between_the_nodes

_galera_provider() {
    local f
    for f in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so /usr/lib/galera4/libgalera_smm.so; do
        [ -f "$f" ] && { echo "$f"; return 0; }
    done
    echo "galera: libgalera_smm.so not found (Debian package galera-4)" >&2
    return 1
}

_galera_port() { # BASE N KIND
    case "$3" in
    client) echo $(($1 + $2 - 1)) ;;
    group) echo $(($1 + 3 + $2 - 1)) ;;
    ist) echo $(($1 + 6 + $2 - 1)) ;;
    esac
}

# The server options of node N, one a line; BOOTSTRAP 1 starts a new primary component.
_galera_options() { # DIR BASE N BOOTSTRAP
    local dir=$1 base=$2 n=$3 bootstrap=$4 provider members="" i
    provider=$(_galera_provider) || return 1
    for i in 1 2 3; do
        members+="${members:+,}127.0.0.1:$(_galera_port "$base" "$i" group)"
    done
    local group ist
    group=$(_galera_port "$base" "$n" group)
    ist=$(_galera_port "$base" "$n" ist)
    echo "--server-id=$n"
    echo "--wsrep-on=ON"
    echo "--wsrep-provider=$provider"
    echo "--wsrep-cluster-name=velnor_test_$base"
    echo "--wsrep-node-name=node$n"
    echo "--wsrep-node-address=127.0.0.1:$group"
    if [ "$bootstrap" = 1 ]; then
        echo "--wsrep-cluster-address=gcomm://"
    else
        echo "--wsrep-cluster-address=gcomm://$members"
    fi
    # Short group timeouts, so that the others notice a killed node within seconds rather than half a minute.
    echo "--wsrep-provider-options=base_host=127.0.0.1;base_port=$group;gmcast.listen_addr=tcp://127.0.0.1:$group;ist.recv_addr=127.0.0.1:$ist;gcache.size=64M;evs.suspect_timeout=PT3S;evs.inactive_timeout=PT6S;evs.install_timeout=PT6S"
    echo "--wsrep-sst-method=mysqldump"
    echo "--wsrep-sst-auth=$_galera_sst_account:$_galera_sst_password"
    echo "--wsrep-sst-receive-address=127.0.0.1:$(_galera_port "$base" "$n" client)"
    echo "--binlog-format=ROW"
    echo "--default-storage-engine=InnoDB"
    echo "--innodb-autoinc-lock-mode=2"
    echo "--innodb-buffer-pool-size=64M"
    echo "--innodb-log-file-size=32M"
    echo "--wsrep-slave-threads=2"
}

# The node's status variable NAME, or nothing when the node does not answer.
_galera_status() { # NODE_DIR NAME
    mariadb_root "$1" -N -e "SHOW STATUS LIKE '$2'" 2>/dev/null | cut -f2
}

galera_wait_synced() {
    local dir=$1 n=$2 size=${3:-3} i state members
    for i in $(seq 1 1200); do
        state=$(_galera_status "$dir/node$n" wsrep_local_state_comment)
        members=$(_galera_status "$dir/node$n" wsrep_cluster_size)
        if [ "$state" = Synced ] && [ "$members" = "$size" ]; then return 0; fi
        if [ -f "$dir/node$n/mysqld.pid" ] && ! kill -0 "$(cat "$dir/node$n/mysqld.pid")" 2>/dev/null; then break; fi
        sleep 0.1
    done
    echo "galera: node $n in $dir is not synced in a cluster of $size (state '$state', size '$members'); its log:" >&2
    tail -n 40 "$dir/node$n/error.log" >&2 || true
    return 1
}

# Starts node N's server and waits until it answers. EXTRA options go last.
_galera_run() { # DIR N BOOTSTRAP [EXTRA…]
    local dir=$1 n=$2 bootstrap=$3 base options
    shift 3
    base=$(cat "$dir/base.port") || return 1
    mapfile -t options < <(_galera_options "$dir" "$base" "$n" "$bootstrap") || return 1
    mariadb_start "$dir/node$n" "$(_galera_port "$base" "$n" client)" "${options[@]}" "$@"
}

# The position node N's storage holds after a crash ("uuid:seqno"), as the system service finds it before it
# starts a node again; nothing when the node was stopped cleanly (its state file then says where it is).
_galera_recovered_position() { # DIR N
    local dir=$1 n=$2 base options log
    grep -q '^seqno: *-1' "$dir/node$n/data/grastate.dat" 2>/dev/null || return 0
    base=$(cat "$dir/base.port") || return 1
    mapfile -t options < <(_galera_options "$dir" "$base" "$n" 0) || return 1
    log="$dir/node$n/recover.log"
    "$(_mariadb_bin mariadbd mysqld)" --no-defaults --user=root --datadir="$dir/node$n/data" \
        --lower-case-table-names=1 --socket="$dir/node$n/recover.sock" --skip-networking \
        --log-error="$log" "${options[@]}" --wsrep-recover >/dev/null 2>&1 </dev/null || true
    sed -n 's/.*WSREP: Recovered position: *\([0-9a-f-]*:-\{0,1\}[0-9]*\).*/\1/p' "$log" | tail -n 1
}

galera_start() {
    local dir=${1:?DIR} base=${2:?BASE} n
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    galera_stop "$dir" 2>/dev/null || true
    # Only the node folders this library makes, nothing else of DIR.
    for n in 1 2 3; do
        rm -rf "${dir:?}/node$n"
    done
    echo "$base" >"$dir/base.port"
    # Node 1 alone first: a new cluster and its history, stopped cleanly so that the others copy it.
    _galera_run "$dir" 1 1 || return 1
    galera_wait_synced "$dir" 1 1 || return 1
    mariadb_root "$dir/node1" -e "
        CREATE USER '$_galera_sst_account'@'127.0.0.1' IDENTIFIED BY '$_galera_sst_password';
        GRANT ALL ON *.* TO '$_galera_sst_account'@'127.0.0.1' WITH GRANT OPTION;" || return 1
    mariadb_stop "$dir/node1"
    for n in 2 3; do
        mkdir -p "$dir/node$n"
        cp -a "$dir/node1/data" "$dir/node$n/data"
        rm -f "$dir/node$n/data/gvwstate.dat"
        sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 0/' "$dir/node$n/data/grastate.dat"
    done
    _galera_run "$dir" 1 1 || return 1
    for n in 2 3; do
        _galera_run "$dir" "$n" 0 || return 1
    done
    for n in 1 2 3; do
        galera_wait_synced "$dir" "$n" 3 || return 1
    done
}

# How many nodes answer now.
_galera_members() {
    local dir=$1 n count=0
    for n in 1 2 3; do
        mariadb_running "$dir/node$n" && count=$((count + 1))
    done
    echo "$count"
}

galera_node_up() {
    local dir=$1 n=$2 position
    mariadb_running "$dir/node$n" && return 0
    position=$(_galera_recovered_position "$dir" "$n") || return 1
    if [ -n "$position" ]; then
        _galera_run "$dir" "$n" 0 "--wsrep-start-position=$position" || return 1
    else
        _galera_run "$dir" "$n" 0 || return 1
    fi
    galera_wait_synced "$dir" "$n" "$(_galera_members "$dir")"
}

galera_node_kill() {
    local dir=$1 n=$2 pid
    [ -f "$dir/node$n/mysqld.pid" ] || return 0
    pid=$(cat "$dir/node$n/mysqld.pid")
    kill -9 "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$dir/node$n/mysqld.pid" "$dir/node$n/mysqld.sock"
}

galera_node_stop() {
    mariadb_stop "$1/node$2"
}

galera_stop() {
    local dir=$1 n
    for n in 3 2 1; do
        mariadb_stop "$dir/node$n"
    done
}
