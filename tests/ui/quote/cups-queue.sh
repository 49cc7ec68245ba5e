#!/bin/bash
# The print tests' own CUPS scheduler, never the machine's:
#   cups-queue.sh start STATE PORT   runs cupsd on 127.0.0.1:PORT from a temporary folder, with three PDF
#                                    queues (cups-pdf): velnor_pdf prints, velnor_rejecting refuses jobs,
#                                    velnor_stopped is paused; STATE (a file) records the folder, PORT and
#                                    the scheduler's process
#   cups-queue.sh stop STATE         stops that scheduler and removes its folder
# The folder holds the configuration, spool, cache, logs and cups-pdf's output (pdf/), where the printed
# PDFs appear; the scheduler keeps every job's document in spool/ (d<job>-001), as the program sent it.
# The queues' driver is cups-pdf's own PPD (queue.ppd), told to make the copies itself, so that they show as
# pages of the printed PDF.
#
# cups-pdf reads its settings from /etc/cups/cups-pdf.conf only, and writes into the home of the job's
# user. The scheduler therefore runs in a mount namespace of its own in which our cups-pdf.conf is bound over
# that file: the machine's own file and service stay as they are.
set -euo pipefail

action=${1:?start|stop}
state=${2:?STATE}

stop() {
    [ -f "$state" ] || return 0
    local dir pid
    dir=$(sed -n 's/^dir=//p' "$state")
    pid=$(sed -n 's/^pid=//p' "$state")
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    # Only a folder this script made (named as mktemp made it, its marker inside), never whatever a damaged
    # state file names.
    case "$dir" in
    "${TMPDIR:-/tmp}"/velnor-cups.??????)
        if [ -f "$dir/.velnor-cups-queue" ]; then
            rm -rf -- "$dir"
        fi
        ;;
    *) [ -z "$dir" ] || echo "cups-queue.sh: not removing $dir, which this script did not make" >&2 ;;
    esac
    rm -f "$state"
}

# Runs a command with no file descriptor beyond 0-2, so that the scheduler holds no pipe of the test run.
without_inherited_fds() {
    local fd
    for fd in /proc/$BASHPID/fd/*; do
        fd=${fd##*/}
        [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-" 2>/dev/null
    done
    exec "$@"
}

case "$action" in
start)
    port=${3:?PORT}
    stop
    for tool in cupsd lpadmin cupsreject cupsdisable lpstat unshare; do
        command -v "$tool" >/dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] ||
            { echo "cups-queue.sh: $tool is missing (scripts/install-packages installs it)" >&2; exit 1; }
    done
    [ -x /usr/lib/cups/backend/cups-pdf ] ||
        { echo "cups-queue.sh: the cups-pdf backend is missing (printer-driver-cups-pdf)" >&2; exit 1; }
    ppd=$(ls /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd* 2>/dev/null | head -n 1)
    [ -n "$ppd" ] || { echo "cups-queue.sh: the cups-pdf PPD is missing" >&2; exit 1; }
    PATH=$PATH:/usr/sbin

    dir=$(mktemp -d "${TMPDIR:-/tmp}/velnor-cups.XXXXXX")
    touch "$dir/.velnor-cups-queue"
    # The filters run as lp and must reach the spool and temporary folders.
    chmod 0755 "$dir"
    mkdir -p "$dir/conf/ppd" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/pdf" "$dir/pdf-spool"
    chmod 0755 "$dir/conf" "$dir/pdf"
    printf 'dir=%s\nport=%s\n' "$dir" "$port" >"$state"

    cat >"$dir/conf/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
LogLevel info
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
WebInterface No
JobRetryLimit 0
ErrorPolicy abort-job
PreserveJobHistory Yes
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow 127.0.0.1
  </Limit>
</Policy>
EOF
    cat >"$dir/conf/cups-files.conf" <<EOF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
User lp
Group lp
SystemGroup root
FileDevice No
Sandboxing Relaxed
EOF
    cat >"$dir/cups-pdf.conf" <<EOF
Out $dir/pdf
AnonDirName $dir/pdf
Spool $dir/pdf-spool
Label 1
Log $dir/log
LogType 3
Grp root
EOF

    without_inherited_fds unshare --mount --propagation private -- /bin/sh -c \
        'mount --bind "$1" /etc/cups/cups-pdf.conf && exec cupsd -f -c "$2" -s "$3"' \
        cups-queue "$dir/cups-pdf.conf" "$dir/conf/cupsd.conf" "$dir/conf/cups-files.conf" \
        >"$dir/log/cupsd.out" 2>&1 </dev/null &
    echo "pid=$!" >>"$state"

    export CUPS_SERVER=127.0.0.1:$port
    up=0
    for _ in $(seq 1 200); do
        if [ "$(LC_ALL=C lpstat -r 2>/dev/null)" = "scheduler is running" ]; then up=1; break; fi
        kill -0 "$(sed -n 's/^pid=//p' "$state")" 2>/dev/null || break
        sleep 0.1
    done
    if [ $up -ne 1 ]; then
        echo "cups-queue.sh: cupsd did not start on 127.0.0.1:$port; its output and log:" >&2
        cat "$dir/log/cupsd.out" >&2 || true
        tail -n 30 "$dir/log/error_log" >&2 || true
        stop
        exit 1
    fi
    zcat -f "$ppd" | sed '/^\*PCFileName:/a *cupsManualCopies: True' >"$dir/queue.ppd"
    for queue in velnor_pdf velnor_rejecting velnor_stopped; do
        # (lpadmin warns that PPD drivers are deprecated; only a failure is worth showing.)
        lpadmin -p "$queue" -v cups-pdf:/ -P "$dir/queue.ppd" -E 2>"$dir/log/lpadmin.err" ||
            { cat "$dir/log/lpadmin.err" >&2; stop; exit 1; }
    done
    cupsreject -r "缺纸，暂停收单" velnor_rejecting || { stop; exit 1; }
    cupsdisable -r "卡纸，等人处理" velnor_stopped || { stop; exit 1; }
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start STATE PORT | stop STATE" >&2
    exit 2
    ;;
esac
