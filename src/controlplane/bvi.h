// The routed interface of a bridge domain.
//
//     const cp_bvi bvi = add_bvi(cp, bd_id, mac);
//     cp.route("10.1.0.0/16", cp.leaf_over({bvi_hop(cp.path(bvi.interface, neighbour))}));
#pragma once

#include "controlplane/circuits.h"

namespace fwd {

struct cp_bvi {
    cp_interface& interface;
    cp_xid port;  // by which its frames enter the bridge domain
};

// The bridge domain's own record, and its entry for `mac`, are the caller's to write.
cp_bvi add_bvi(control_plane& cp, u32 bd_id, const mac_addr_t& mac, const interface_options& options = {});

// Marks a next hop as lying behind a BVI. Only a member of a group can be: a leaf has no such mark.
inline nrldi_entry_st bvi_hop(nrldi_entry_st hop) { return hop.set(nrldi_entry_st::bvi, 1); }
inline nrldi_entry_st bvi_hop(const cp_path& path) { return bvi_hop(path.load_entry()); }

}  // namespace fwd
