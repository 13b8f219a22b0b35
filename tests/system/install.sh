#!/usr/bin/env bash
# What `cmake --install` lays out runs from where it was put: the installed fwdhost loads the installed
# plug-in, tells a service manager when it is up, and routes as the installed fwdcp programs it from the
# installed examples. The units pass systemd's checks, and the manual pages read.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lab.sh"
build=$(cd "$FWD_BIN/.." && pwd)

# Into a scratch prefix, to run from there. Its name has a blank, and what systemd would expand.
prefix="$PWD/a prefix %n \$HOME"
cmake --install "$build" --prefix "$prefix" >install.log
for file in bin/fwdhost bin/fwdctl bin/fwdcp bin/fwdlogrotate lib/fwdhost/plugins/fwdplane.so lib/libnpuattr.so \
    include/fwdplane/npuattr/npuattr.h share/fwdplane/examples/router.conf share/fwdplane/examples/router.toml; do
    [[ -e $prefix/$file ]] || { echo "$file was not installed" >&2; exit 1; }
done

# The units name the programs and files of the installation, each path one word in quotes, with "%" as "%%",
# and "$" as "$$" where systemd would expand it.
units=$prefix/lib/systemd/system
program=\"${prefix//%/%%}
argument=${program//\$/\$\$}
grep -qxF "ExecStart=$program/bin/fwdhost\" -c $argument/etc/fwdplane/fwdhost.conf\"" "$units/fwdhost.service"
grep -qx "Type=notify" "$units/fwdhost.service"
grep -qx "RuntimeDirectory=fwd" "$units/fwdhost.service"  # RUNTIME_DIRECTORY, made and removed with it
grep -qxF "ExecStart=$program/bin/fwdcp\" $argument/etc/fwdplane/fwdcp.toml\"" "$units/fwdcp.service"
grep -qxF "ExecStart=$program/bin/fwdlogrotate\" --keep 5" "$units/fwdlogrotate.service"
MANPATH=$prefix/share/man systemd-analyze verify --man=yes "$units"/*.service

# A package is staged with DESTDIR, and its units name where it will be installed.
DESTDIR=$PWD/staged cmake --install "$build" --prefix /usr >/dev/null
grep -qx "ExecStart=/usr/bin/fwdhost -c /etc/fwdplane/fwdhost.conf" staged/usr/lib/systemd/system/fwdhost.service
[[ -x staged/usr/bin/fwdlogrotate && -e staged/usr/lib/fwdhost/plugins/fwdplane.so ]]

for program in fwdhost fwdctl fwdcp fwdlogrotate; do
    man -l "$prefix/share/man/man1/$program.1" >"$program.man"
    grep -q "^NAME" "$program.man"
    grep -q -- "--version" "$program.man"
done
grep -q -- "-c,--config FILE" fwdhost.man
grep -q "NOTIFY_SOCKET" fwdhost.man
grep -q -- "-k,--keep N=5" fwdlogrotate.man

# Installed, with nothing of the build on the path. A service manager hears READY=1 once the host is up,
# and fwdctl reaches it then. It may name its socket by a path or, after @, in the abstract namespace.
PATH=$prefix/bin:/usr/sbin:/usr/bin:/sbin:/bin
service_manager() {
    /usr/bin/python3 -c 'import socket, sys
manager = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
manager.bind(sys.argv[1].replace("@", "\0", 1))
print("listening", flush=True)
while True:
    print(manager.recv(4096).decode(), flush=True)' "$1" >"$2" &
    await "the service manager" grep -q listening "$2"
}
service_manager @fwd-ready abstract.log
cat >bare.conf <<END
unix { cli-listen bare.sock }
dpdk { no-huge }
END
NOTIFY_SOCKET=@fwd-ready fwdhost -c bare.conf >bare.log 2>&1 &
bare_pid=$!
await "READY=1 in the abstract namespace" grep -qx READY=1 abstract.log
fwdctl -s bare.sock show buffers >/dev/null
kill "$bare_pid"
wait "$bare_pid"

service_manager "$PWD/notify.sock" notify.log
add_host left 02:00:00:00:01:02 10.0.1.2/24
add_host right 02:00:00:00:02:02 10.0.2.2/24
on left ip route add default via 10.0.1.1
on right ip route add default via 10.0.2.1
examples=$prefix/share/fwdplane/examples
fwdlogrotate --root . >fwdlogrotate.log 2>&1 &
NOTIFY_SOCKET=$PWD/notify.sock start_router "$examples/router.conf" "$examples/router.toml" 2
await "READY=1" grep -qx READY=1 notify.log
fwdctl show dpa connection | grep -qx "DPA control socket is connected"
grep -qF "$prefix/lib/fwdhost/plugins/fwdplane.so" "/proc/$host_pid/maps"
(! grep -q "$build" "/proc/$host_pid/maps")
reaches left 10.0.2.2
pings left 10.0.2.2 5

kill "$host_pid"
wait "$host_pid"
