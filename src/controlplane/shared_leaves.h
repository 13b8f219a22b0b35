// Routes as a control plane with many prefixes over a few next hops writes them: one leaf, and its group
// of paths, for all the routes of a VRF and family that have the same length and the same paths, so that a
// packet finds them in the caches whatever its prefix.
//
//     cp_shared_leaves leaves(cp);
//     const std::vector<cp_path> both{cp.path(port1, left), cp.path(port1, right)};
//     leaves.route("10.1.0.0/16", both);
//     leaves.route("10.2.0.0/16", both);  // one small message, to the same leaf
//
// The length is shared because a leaf holds it (and, at length 0, the default route's mark), for flow
// records, uRPF and policy routing to read. A route so written has no leaf of its own to change: a change
// of its paths writes it again, here or by the control plane's own calls.
#pragma once

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "controlplane/control_plane.h"

namespace fwd {

class cp_shared_leaves {
public:
    explicit cp_shared_leaves(control_plane& cp) : cp_(cp) {}

    // The leaf that the route now leads to.
    cp_route route(const cp_prefix& prefix, const std::vector<cp_path>& paths, u32 vrf = 0);

    // The leaves written so far.
    size_t size() const { return leaves_.size(); }

private:
    // A path by its adjacencies, which are all that its member of a group holds of it.
    using key = std::tuple<u32, bool, u8, std::vector<std::pair<u32, u32>>>;

    control_plane& cp_;
    std::map<key, cp_route> leaves_;
};

}  // namespace fwd
