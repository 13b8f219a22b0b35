#include "controlplane/shared_leaves.h"

namespace fwd {

cp_route cp_shared_leaves::route(const cp_prefix& prefix, const std::vector<cp_path>& paths, u32 vrf) {
    key wanted{vrf, prefix.is_v6, prefix.length, {}};
    for (const cp_path& path : paths) std::get<3>(wanted).emplace_back(path.tx.index, path.rx.index);
    if (const auto known = leaves_.find(wanted); known != leaves_.end()) {
        cp_.route(prefix, known->second, vrf);
        return known->second;
    }
    return leaves_.emplace(std::move(wanted), cp_.route(prefix, paths, vrf)).first->second;
}

}  // namespace fwd
