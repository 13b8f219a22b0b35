#!/usr/bin/env bash
# The test bench as a program: the two examples, and what becomes of the first when its files change.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$(dirname "$0")/../../examples" "$work"
cd "$work"
rm -rf examples/*/npu_simulator.out/*  # the records of an earlier run
files=examples/testbench

# Runs the example (examples/testbench.conf unless $conf says), and expects that exit status and every pattern.
expect() {
    local status=0 pattern
    "$FWD_BIN/fwdhost" -c "${conf:-examples/testbench.conf}" >said 2>&1 || status=$?
    for pattern in "${@:2}"; do
        [[ $status == "$1" ]] && grep -qE "$pattern" said || { cat said; echo "expected status $1 and \"$pattern\""; exit 1; }
    done
}

# The recording example: each injected packet is routed by the egress stage and crosses the fabric again,
# where it is recorded, on one line with its id.
conf=examples/testbench-record.conf expect 0 '^3 packets processed'
record=examples/testbench-record recorded=examples/testbench-record/npu_simulator.out/gpm.fab.pkts.out
sent=$(sed -nE 's/^[0-9]+ ID([0-9]+);.*/\1/p' $record/fabric.packets | tr '\n' ' ')
[[ $sent == "1 2 3 " && $(sed -nE 's|.* ID=([0-9]+)/0 .*|\1|p' $recorded | tr '\n' ' ') == "$sent" &&
    $(wc -l <$recorded) == 3 ]] || { cat said $recorded; echo "expected a record of IDs $sent"; exit 1; }
grep -qE ' LEN=72 ID=1/0 [0-9a-f]+4500002e[0-9a-f]{16}0a0000020a010001' $recorded ||
    { cat $recorded; echo "expected the first packet behind its fabric header"; exit 1; }

# One of the two packets has a route. Measured, nothing is recorded.
expect 0 '^2 packets processed' 'vek-ingress +[0-9]+ +2000 ' 'vek-tx +[0-9]+ +1000 '
[[ ! -s $files/npu_simulator.out/gpm.fab.pkts.out ]] || { echo "the performance run recorded packets"; exit 1; }

# Two batches, on a worker thread.
echo 'cpu { superworker any }' >>examples/testbench.conf
for id in {1..26}; do sed -n "1s/ID1;/ID$id;/p" $files/media0.packets; done >many
mv many $files/media0.packets
expect 0 '^26 packets processed' 'vek-tx +[0-9]+ +26000 '

echo '0 ID27;zz' >>$files/media0.packets
expect 1 'Failed to parse packet data' '^26 packets processed'
: >$files/media0.packets
expect 0 'no input packets'
rm $files/translated.tcam.in
expect 1 "Couldn't open tcam file"
