#!/usr/bin/env bash
# fwdlogrotate beside a busy fwdhost: the log passes both of its limits and goes silent, is rotated as it
# asks, and goes on in the emptied file; later requests rotate it again, and only the newest copies are kept.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH

cat >router.conf <<END
unix  { cli-listen cli.sock  root . }
dpdk  { no-huge }
agent { hostname 127.0.0.1  port 5000  sim  lite  plu 16 }
END
log=var/log/dpa_logfile
fwdhost -c router.conf >fwdhost.log 2>&1 &
host_pid=$!
await "the host" fwdctl -s cli.sock show buffers
# A line for every pass of the agent's node that takes over a microsecond: some thousands a second.
fwdctl -s cli.sock test dpa profile log_time 1 all >/dev/null
fwdctl -s cli.sock test dpa profile enable all >/dev/null

size() { stat -c %s "$1"; }
profile_lines() { grep -c 'DPA_PROF: ' "$1" || true; }
# fill MIB ROUND: what a long busy day would have written, under the writer's lock, so that no line is cut.
fill() { flock "$log" bash -c "yes 'filler of round $2' | head -c $(($1 << 20)) >>$log"; }

# Past 10 MiB the log asks for a rotation, and past 50 MiB it falls silent, with nobody to rotate it yet.
fill 51 1
await "the log to fall silent" grep -q 'dpa_logfile disabled' fwdhost.log
grep -q 'Requesting logrotate' fwdhost.log
silent=$(size "$log")
sleep 0.5
[[ $(size "$log") == "$silent" ]]

# The rotator takes the request that is waiting, and the log goes on in the emptied file.
fwdlogrotate --root . --keep 2 >fwdlogrotate.log 2>&1 &
rotator_pid=$!
await "the rotation" grep -q "rotated ./$log" fwdlogrotate.log
await "the log to go on" grep -q 'dpa_logfile enabled' fwdhost.log
copy=$(size "$log.1")
((copy >= silent))
await "lines after the rotation" eval '(($(profile_lines "$log") > 1000))'
(! grep -q filler "$log")
[[ $(size "$log.1") == "$copy" ]]  # nothing after the rotation went to the copy

# Each later crossing of 10 MiB is a request of its own, once the log has seen itself emptied (it looks
# once in 257 lines); the oldest copy goes.
for round in 2 3; do
    fill 11 "$round"
    await "rotation $round" eval "((\$(grep -c rotated fwdlogrotate.log) == $round))"
    await "lines after rotation $round" eval '(($(profile_lines "$log") > 1000))'
done
grep -q 'filler of round 3' "$log.1"
grep -q 'filler of round 2' "$log.2"
[[ ! -e $log.3 ]]
(! grep -q filler "$log")
(($(size "$log.1") + $(size "$log.2") > 22 << 20))

# A rotator that starts when the log is above 10 MiB and nothing asks (the request was taken by one that
# stopped) rotates it at once. The host falls quiet first, so that it asks nothing. The new rotator answers
# in a file of its own: a redirection is made in the new process, which may begin after the wait does, and
# the old rotator's file tells of rotations already.
kill "$rotator_pid"
wait "$rotator_pid"
fwdctl -s cli.sock test dpa profile disable all >/dev/null
fill 11 4
fwdlogrotate --root . --keep 2 >fwdlogrotate-again.log 2>&1 &
rotator_pid=$!
await "the rotation at start" grep -q "rotated ./$log" fwdlogrotate-again.log
grep -q 'filler of round 4' "$log.1"

kill "$host_pid" "$rotator_pid"
wait "$host_pid" "$rotator_pid"
