// The families of tables. Each folder's tables.h has FAMILY_tables, its physical tables, and
// FAMILY_mappings, what its control-plane tables feed; the catalogue and the mapping gather them here.
#pragma once

#include "tables/acl/tables.h"
#include "tables/adjacency/tables.h"
#include "tables/bfd/tables.h"
#include "tables/bridge/tables.h"
#include "tables/cfm/tables.h"
#include "tables/global/tables.h"
#include "tables/inject/tables.h"
#include "tables/intf_hash/tables.h"
#include "tables/ipmc/tables.h"
#include "tables/l2_services/tables.h"
#include "tables/l2mc/tables.h"
#include "tables/lag/tables.h"
#include "tables/ldi/tables.h"
#include "tables/leaf/tables.h"
#include "tables/mac/tables.h"
#include "tables/monitor/tables.h"
#include "tables/mvpn/tables.h"
#include "tables/nsh/tables.h"
#include "tables/pbr/tables.h"
#include "tables/policing/tables.h"
#include "tables/port/tables.h"
#include "tables/punt/tables.h"
#include "tables/qos/tables.h"
#include "tables/replication/tables.h"
#include "tables/rpf/tables.h"
#include "tables/srv6/tables.h"
#include "tables/subscriber/tables.h"
#include "tables/tbpg/tables.h"
#include "tables/tunnel/tables.h"
#include "tables/uidb/tables.h"
#include "tables/xid/tables.h"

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
