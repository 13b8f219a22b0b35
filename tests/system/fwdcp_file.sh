#!/usr/bin/env bash
# A mistake in fwdcp's file is reported with its line, before anything listens or is sent.
set -euo pipefail
file=$(mktemp)
trap 'rm -f "$file"' EXIT

# Lines 1 to 4 are sound; the rest is the case.
refused() {
    printf '[[interface]]\nname = "a"\nport = "p"\naddresses = ["10.0.0.1/24"]\n%b\n' "$1" >"$file"
    local said
    if said=$("$FWD_BIN/fwdcp" "$file" 2>&1) || [[ $said != "fwdcp: $file:$2"* ]]; then
        echo "expected \"$2\", got \"$said\""
        exit 1
    fi
}
neighbour='[[neighbour]]\ninterface = "a"\naddress = "10.0.0.2"\nmac = "02:00:00:00:00:02"'

refused 'vlan = ' '5: '
refused 'vlna = 5' '5: unknown key "vlna"'
refused 'vlan = 4095' '5: "vlan" must be a number from 1 to 4094'
refused '[[interface]]\nname = "b"' '5: "port" is missing'
refused '[[interface]]\nname = "b"\nport = "p"' '7: the interface "a" has the same port and VLAN'
refused "${neighbour/\"a\"/\"b\"}" '6: there is no interface "b"'
refused "${neighbour/10.0.0.2/10.0.1.2}" '7: 10.0.1.2 is in no subnet of "a"'
refused "${neighbour/10.0.0.2/10.0.0.1}" '7: 10.0.0.1 is given twice in VRF 0'
refused "${neighbour/02:00:00:00:00:02/02:00}" '8: '
refused "$neighbour"'\n[[route]]\nprefix = "10.1.0.1/16"\nvia = "10.0.0.2"' '10: 10.1.0.1/16 has bits set'
refused "$neighbour"'\n[[route]]\nprefix = "10.1.0.0/16"\nvrf = 1\nvia = ["10.0.0.2"]' '12: 10.0.0.2 is not a neighbour in VRF 1'
refused '[[vxlan]]\nbridge = 7\nvni = 5\nsource = "10.0.0.1"\nfar_ends = "10.0.0.2"' '6: no interface is a port of bridge domain 7'
refused '[[interface]]\nname = "b"\nport = "q"\nbridge = 7\n[[vxlan]]\nbridge = 7\nvni = 5\nsource = "10.0.0.9"\nfar_ends = "10.0.0.2"' '12: 10.0.0.9 is not an address of an interface in VRF 0'
