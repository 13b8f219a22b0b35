#!/usr/bin/env bash
# The rotator's semaphore where all may write, as in /dev/shm: another user who makes it before the host and
# the rotator start, with requests waiting, has neither a request obeyed nor the two kept apart. Whichever
# starts first takes it away and makes its own, which the other then opens and that user cannot remove;
# the log asks, and is rotated.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH

# Another user: any number that is nobody's here.
other=4242
as_other() { setpriv --reuid "$other" --regid "$other" --clear-groups "$@"; }
if ! as_other true 2>/dev/null; then
    echo "skipped: only root can act as another user"
    exit 77
fi

log=var/log/dpa_logfile
semaphore=dev/shm/sem.dpa_log
mkdir -p var/log dev/shm
chmod 1777 dev/shm
cat >router.conf <<END
unix  { cli-listen cli.sock  root . }
dpdk  { no-huge }
agent { hostname 127.0.0.1  port 5000  sim  lite  plu 16 }
END

# What the other user leaves: a file that reads as a semaphore with 16,843,009 requests waiting, that all
# may write.
make_it_theirs() {
    rm -f "$semaphore"
    as_other sh -c "head -c 32 /dev/zero | tr '\\0' '\\1' >$semaphore && chmod 666 $semaphore"
    [[ $(stat -c %u "$semaphore") == "$other" ]]
}
start_host() {
    fwdhost -c router.conf >>fwdhost.log 2>&1 &
    host_pid=$!
    await "the host" fwdctl -s cli.sock show buffers
}
start_rotator() {
    fwdlogrotate --root . >>fwdlogrotate.log 2>&1 &
    rotator_pid=$!
    await "the rotator" grep -q waiting fwdlogrotate.log
}
# What the semaphore holds, as a rotator would read it.
requests_waiting() {
    /usr/bin/python3 - "$semaphore" <<'PY'
import ctypes, mmap, sys
with open(sys.argv[1], "r+b") as file:
    memory = mmap.mmap(file.fileno(), 32)
    value = ctypes.c_int(-1)
    ctypes.CDLL(None).sem_getvalue((ctypes.c_char * 32).from_buffer(memory), ctypes.byref(value))
    print(value.value)
PY
}
taken_away='sem.dpa_log belongs to user 4242, neither to this program.s user \(0\) nor to the owner of its folder \(0\); it was taken away, and a new semaphore made in its place'

# A rotator that may not remove it, as a third user, says so and stops, leaving it as it was.
make_it_theirs
(($(requests_waiting) == 16843009))
(! setpriv --reuid 4343 --regid 4343 --clear-groups fwdlogrotate --root . 2>fwdlogrotate-user.log)
grep -q 'sem.dpa_log belongs to user 4242.*; this program may not take it away (Operation not permitted)' \
    fwdlogrotate-user.log
[[ $(stat -c %u "$semaphore") == "$other" ]]

for first in host rotator; do
    echo "== the $first starts first"
    : >fwdhost.log
    : >fwdlogrotate.log
    rm -f "$log" "$log".*
    make_it_theirs
    if [[ $first == host ]]; then
        start_host
        grep -Eq "DPA_INFO: .*$taken_away" "$log"
        start_rotator
    else
        start_rotator
        grep -Eq "$taken_away" fwdlogrotate.log
        start_host
    fi
    (($(cat "$log" fwdlogrotate.log | grep -c 'taken away') == 1))  # by the first alone
    ! grep -q 'Failed to open dpa_log_sem' "$log"
    kill -0 "$rotator_pid"
    [[ $(stat -c '%u %a' "$semaphore") == '0 644' ]]
    (! as_other rm -f "$semaphore" 2>/dev/null)
    (! as_other sh -c "echo >>$semaphore" 2>/dev/null)
    # None of the other user's requests stands: the rotator waits on a semaphore with none waiting.
    sleep 1
    [[ $(requests_waiting) == 0 ]]
    ! grep -q rotated fwdlogrotate.log

    # The log passes 10 MiB, asks, and the rotator hears it.
    fwdctl -s cli.sock test dpa profile log_time 1 all >/dev/null
    fwdctl -s cli.sock test dpa profile enable all >/dev/null
    flock "$log" bash -c "yes filler | head -c $((11 << 20)) >>$log"
    await "the rotation" grep -q "rotated ./$log" fwdlogrotate.log
    kill "$host_pid" "$rotator_pid"
    wait "$host_pid" "$rotator_pid" || true
done
