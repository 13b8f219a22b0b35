#!/usr/bin/env bash
# The test bench as a program: the README's example, and what becomes of it when its files change.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$(dirname "$0")/../../examples" "$work"
cd "$work"
files=examples/testbench

# Runs the example, and expects that exit status and every pattern.
expect() {
    local status=0 pattern
    "$FWD_BIN/fwdhost" -c examples/testbench.conf >said 2>&1 || status=$?
    for pattern in "${@:2}"; do
        [[ $status == "$1" ]] && grep -qE "$pattern" said || { cat said; echo "expected status $1 and \"$pattern\""; exit 1; }
    done
}

# One of the two packets has a route.
expect 0 '^2 packets processed' 'vek-ingress +[0-9]+ +2000 ' 'vek-tx +[0-9]+ +1000 '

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
