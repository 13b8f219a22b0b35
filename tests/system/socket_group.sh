#!/usr/bin/env bash
# The unix section's group opens the command and telemetry sockets to its members, so that monitoring need
# not run as root: a member connects to both, anyone else to neither. Without the key they stay the owner's.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
PATH=$FWD_BIN:$PATH

group=users member=(setpriv --reuid=65534 --regid=65534 --groups="$(getent group $group | cut -d: -f3)")
outsider=(setpriv --reuid=65534 --regid=65534 --clear-groups)
# As a user would, from where anyone may read: the build may lie under a folder that others cannot enter.
cp "$(command -v fwdctl)" /usr/bin/dpdk-telemetry.py .
telemetry() { echo / | "$@" env RUNTIME_DIRECTORY=/run/lab /usr/bin/python3 ./dpdk-telemetry.py -f monitored; }
commands() { "$@" ./fwdctl -s /run/lab/sockets/cli.sock show buffers; }

cat >open.conf <<END
unix { cli-listen /run/lab/sockets/cli.sock  group $group }
dpdk { no-huge  file-prefix monitored }
END
fwdhost -c open.conf >fwdhost.log 2>&1 &
host_pid=$!
await "the command socket" test -S /run/lab/sockets/cli.sock

echo "== The sockets and their folders are the group's"
stat -c '%A %G %n' /run/lab/sockets /run/lab/sockets/cli.sock /run/lab/dpdk/monitored \
    /run/lab/dpdk/monitored/dpdk_telemetry.v2 | tee modes.txt
diff - modes.txt <<END
drwxr-x--- $group /run/lab/sockets
srw-rw---- $group /run/lab/sockets/cli.sock
drwxr-x--- $group /run/lab/dpdk/monitored
srw-rw---- $group /run/lab/dpdk/monitored/dpdk_telemetry.v2
END

echo "== A member of the group connects to both"
[[ $(commands "${member[@]}") == Pool* ]]
[[ $(telemetry "${member[@]}") == *'"/ethdev/list"'* ]]

echo "== Anyone else to neither"
(! commands "${outsider[@]}" 2>&1) | tee outsider.txt
grep -q "Permission denied" outsider.txt
[[ $(telemetry "${outsider[@]}" 2>&1) != *'"/ethdev/list"'* ]]
kill "$host_pid"
wait "$host_pid"

echo "== Without the key, the command socket is the owner's alone"
cat >closed.conf <<END
unix { cli-listen /run/lab/closed/cli.sock }
dpdk { no-huge }
END
fwdhost -c closed.conf >fwdhost.log 2>&1 &
host_pid=$!
await "the command socket" test -S /run/lab/closed/cli.sock
[[ $(stat -c '%A %U' /run/lab/closed/cli.sock) == "srw------- root" ]]
(! "${member[@]}" ./fwdctl -s /run/lab/closed/cli.sock show buffers 2>/dev/null)
kill "$host_pid"
wait "$host_pid"
echo "It all worked"
