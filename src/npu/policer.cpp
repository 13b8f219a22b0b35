#include "npu/policer.h"

#include <atomic>

namespace fwd {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;
constexpr u64 elapsed_mask = (u64{1} << 40) - 1;

// A working copy of a bucket. Only the difference is written back, so that what other threads have
// charged meanwhile is kept.
class bucket {
public:
    explicit bucket(i64& shared) : shared_(shared), read_(shared_.load(relaxed)), tokens_(read_) {}
    ~bucket() {
        if (tokens_ != read_) shared_.fetch_add(u64(tokens_) - u64(read_), relaxed);
    }

    bool empty() const { return tokens_ <= 0; }
    void charge(u64 amount) { tokens_ = u64(tokens_) - amount; }
    void refill(u32 per_period, u64 periods, i64 limit) {
        tokens_ = std::min<__int128>(static_cast<__int128>(per_period) * periods + tokens_, limit);
    }

private:
    std::atomic_ref<i64> shared_;
    i64 read_;
    i64 tokens_;
};

// The periods that have passed since the last refill, for the one thread that gets to add them.
u64 claim_refill(policer_read_response_type_st& policer, u64 now) {
    const std::atomic_ref last_update(policer.last_update_time);
    u64 last = last_update.load(relaxed);
    return last < now && last_update.compare_exchange_strong(last, now, relaxed) ? (now - last) & elapsed_mask
                                                                                 : 0;
}

}  // namespace

policer_result_e police_lookup(env_t env, u64 length, policer_read_response_type_st& policer, bool coupled) {
    const u64 charge = length << (policer.scale & 63);
    const u64 periods = claim_refill(policer, env->police_time);
    bucket current(policer.current_bucket), extended(policer.extended_bucket);
    if (periods) {
        current.refill(policer.cir_tokens_per_period, periods, policer.current_limit);
        extended.refill(policer.pir_tokens_per_period, periods, policer.extended_limit);
    }

    const bool single_rate = u8(policer.single_rate);
    if (single_rate ? !current.empty() || coupled : !current.empty() && !extended.empty()) {
        current.charge(charge);
        if (!single_rate || policer.extended_limit) extended.charge(charge);
        return POLICE_CONFORM;
    }
    if (extended.empty()) return POLICE_VIOLATE;
    extended.charge(charge);
    return POLICE_EXCEED;
}

}  // namespace fwd
