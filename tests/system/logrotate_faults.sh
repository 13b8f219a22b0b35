#!/usr/bin/env bash
# fwdlogrotate where others can write the host's var/log and dev/shm, and on a disk that fills: it follows
# no link out of the root and removes what a rotator that stopped left behind, and a rotation that failed
# for want of room is asked for again once there is room, with a count of the lines that were lost.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH

log=var/log/dpa_logfile
mkdir -p var/log dev/shm elsewhere
size() { stat -c %s "$1"; }

# The draft of a rotator killed mid-copy, as large as the log was, goes when the next starts.
echo 'a line' >"$log"
head -c $((1 << 20)) /dev/zero >"$log.rotating.Ab3xYz"
fwdlogrotate --root . >fwdlogrotate.log 2>&1 &
rotator_pid=$!
await "the draft to go" grep -q "removed ./$log.rotating.Ab3xYz, left by a rotator that stopped" fwdlogrotate.log
kill "$rotator_pid"
wait "$rotator_pid"
[[ ! -e $log.rotating.Ab3xYz && $(cat "$log") == 'a line' ]]

# A link in place of the log, to a file above 10 MiB elsewhere, is neither emptied nor copied.
head -c $((12 << 20)) <(yes 'not the log') >elsewhere/secret
before=$(md5sum <elsewhere/secret)
ln -sf "$PWD/elsewhere/secret" "$log"
fwdlogrotate --root . >fwdlogrotate.log 2>&1 &
rotator_pid=$!
await "the rotator to refuse the link" grep -q "cannot open ./$log (Too many levels of symbolic links)" \
    fwdlogrotate.log
kill "$rotator_pid"
wait "$rotator_pid"
[[ $(md5sum <elsewhere/secret) == "$before" && ! -e $log.1 ]]

# A link in place of the semaphore, to a file that would read as one with a request waiting: the rotator
# stops rather than take it, which would write into that file.
rm "$log" dev/shm/sem.dpa_log
{ printf '\1'; head -c 31 /dev/zero; } >elsewhere/semaphore
cp elsewhere/semaphore elsewhere/semaphore.before
ln -s "$PWD/elsewhere/semaphore" dev/shm/sem.dpa_log
(! timeout 10 fwdlogrotate --root . 2>fwdlogrotate-link.log)
grep -q 'cannot open ./dev/shm/sem.dpa_log (Too many levels of symbolic links)' fwdlogrotate-link.log
cmp elsewhere/semaphore elsewhere/semaphore.before
rm dev/shm/sem.dpa_log

# A disk of 40 MiB, 24 of them taken by something else: the log asks above 10 MiB, but its copy does not
# fit, and the log then fills the disk.
mount -t tmpfs -o size=40m tmpfs var/log
head -c $((24 << 20)) /dev/zero >var/log/ballast
cat >router.conf <<END
unix  { cli-listen cli.sock  root . }
dpdk  { no-huge }
agent { hostname 127.0.0.1  port 5000  sim  lite  plu 16 }
END
fwdhost -c router.conf >fwdhost.log 2>&1 &
host_pid=$!
await "the host" fwdctl -s cli.sock show buffers
fwdctl -s cli.sock test dpa profile log_time 1 all >/dev/null
fwdctl -s cli.sock test dpa profile enable all >/dev/null
fwdlogrotate --root . >fwdlogrotate.log 2>&1 &
rotator_pid=$!
await "the rotator" grep -q waiting fwdlogrotate.log
flock "$log" bash -c "yes filler | head -c $((11 << 20)) >>$log"
await "the copy to fail" grep -q "cannot copy ./$log to ./$log.rotating.* (No space left on device)" fwdlogrotate.log
flock "$log" bash -c "yes filler >>$log" || true  # until the disk is full
await "the host to say that it drops lines" grep -q "dpa_logfile cannot be written (No space left on device)" \
    fwdhost.log

# Once there is room, the log asks again, within ten seconds, and the rotation goes through. The first line
# written once there was room counts what was lost: it may have come before the rotation.
rm var/log/ballast
await "the rotation" grep -q "rotated ./$log" fwdlogrotate.log
(($(grep -c 'Requesting logrotate' fwdhost.log) >= 2))
await "lines after the rotation" grep -q DPA_PROF "$log"
grep -Eq 'DPA_ERROR: [1-9][0-9]* lines were dropped before this one: the log could not be written \(No space left on device\)$' \
    "$log.1" "$log"
(($(size "$log.1") > 15 << 20))

kill "$host_pid" "$rotator_pid"
wait "$host_pid" "$rotator_pid"
