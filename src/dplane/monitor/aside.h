// A monitor's copy is forwarded by the same steps as any packet, in the same environment. What those steps
// overwrite is put aside meanwhile, so that the watched packet's remaining work finds it as it was.
#pragma once

#include <tuple>

#include "npu/env.h"

namespace fwd {

// Until the end of its scope.
class state_aside {
public:
    explicit state_aside(env_t env) : env_(env), saved_(fields(env)) {}
    state_aside(const state_aside&) = delete;
    ~state_aside() { fields(env_) = saved_; }

    // The copy has no labels, no tail work and no flow record, and its drop is not the packet's.
    void start_copy() const {
        env_->flags = {.keep_gpm = env_->flags.keep_gpm};
        env_->flags2 = {};
        env_->internal_qos_info = {};
    }

private:
    template <auto... Fields>
    struct field_list {
        using copies = std::tuple<std::remove_reference_t<decltype(env_t{}->*Fields)>...>;
        std::tuple<decltype(env_t{}->*Fields)...> operator()(env_t env) const { return {env->*Fields...}; }
    };
    using e = vek_env_st;
    static constexpr field_list<&e::flags, &e::flags2, &e::internal_qos_info, &e::l3_raw_hash, &e::l2_hdr_len,
                                &e::l2_frame_len, &e::output_ifh, &e::lagm, &e::dst_leaf_addr, &e::dst_leaf,
                                &e::label_leaf, &e::nrldi, &e::rx_adj, &e::tx_adj, &e::dst_xid, &e::mpls,
                                &e::packet_rewrite>
        fields{};

    env_t env_;
    decltype(fields)::copies saved_;
};

}  // namespace fwd
