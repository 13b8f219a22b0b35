// The families of tables, each a folder of tables/. A list that follows the families, of their rows,
// translators or printers, is made from this one.
#pragma once

// clang-format off
#define FWD_TABLE_FAMILIES(X) \
    X(acl) \
    X(adjacency) \
    X(bfd) \
    X(bridge) \
    X(cfm) \
    X(global) \
    X(inject) \
    X(intf_hash) \
    X(ipmc) \
    X(l2_services) \
    X(l2mc) \
    X(lag) \
    X(ldi) \
    X(leaf) \
    X(mac) \
    X(monitor) \
    X(mvpn) \
    X(nsh) \
    X(pbr) \
    X(policing) \
    X(port) \
    X(punt) \
    X(qos) \
    X(replication) \
    X(rpf) \
    X(srv6) \
    X(subscriber) \
    X(tbpg) \
    X(tunnel) \
    X(uidb) \
    X(xid)
// clang-format on
