/*
 * Converts a policer between the control plane's rates and bursts and the token counts, limits and
 * buckets held in table memory. On the way in, `rates_of` brings either unit to kilobits and
 * bytes, `fault_of` checks them against the kind of policer, `fill_buckets` scales them to fixed
 * point, and the debug override is laid on top. On the way out, the same steps are undone and the
 * kind of policer is worked out from the stored fields. The built-in policers are first turned
 * into ordinary configurations and then take the same way in. No state is kept between calls: the
 * clock rate and the error sink come in with the context.
 */
#include "tables/policer/convert.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "tables/catalogue.h"
#include "tables/policer/static_policers.h"

namespace fwd {
namespace {

using config = log_qos_pol_cfg_params_st;
using policer = policer_read_response_type_st;

// The configuration is packed, so its layout has no padding: the union of rates fills bytes 0 to
// 23, three single bytes follow, and the debug block starts at 27. Adding or reordering a field
// shifts these offsets and stops the build here.
static_assert(sizeof(config) == catalogue[DYN_POLICER_STR].logical_result_size);
static_assert(offsetof(config, rate_type) == 24 && offsetof(config, debug) == 27);
static_assert(sizeof(policer) == sizeof_table_entry(DYN_POLICER_STR));
// The bucket levels start at byte 64, after the limits and two words of padding.
static_assert(offsetof(policer, last_update_time) == 24 && offsetof(policer, current_bucket) == 64);

// It is 64 bits wide so that its product with a 32-bit packet rate cannot overflow.
constexpr u64 bits_per_packet = 256 * 8;  // what a packet counts as
// 1000 bits divided by 8.
constexpr u32 bytes_per_kilobit = 125;

// Rates in kilobits a second, bursts in bytes.
struct rates {
    // The common form that both kinds of configuration are brought to before they are checked and
    // scaled.
    u32 cir, eir;
    u64 cb, eb;
};

// Reports the reason and yields the failure code, so that a caller can do both in a single return
// statement.
trans_layer_rc refuse(const policer_context& context, const char* why) {
    context.report(why);
    return Not_OK;
}

// Each number is cast to int, so formats passed here must use %d for it. A line longer than 79
// characters is cut short, and the buffer lives only until the report function returns, so that
// function must not keep the pointer.
template <class... Numbers>
void report(const policer_context& context, const char* format, Numbers... numbers) {
    char line[80];
    std::snprintf(line, sizeof line, format, static_cast<int>(numbers)...);
    context.report(line);
}

// A denominator of 0 gives 0, because the failed call leaves `value` as it was set here; the
// failure is reported but not passed on to the caller.
u32 rounded(u64 numerator, u64 denominator, const policer_context& context) {
    u64 value = 0;
    x86_qos_pol_round(numerator, denominator, value, HVX_QOS_ROUND_TO_CLOSEST, context);
    return static_cast<u32>(value);
}

// Divides the clock rate by 2^17: a clock of 2.5 GHz gives about 19073.5 periods a second. The
// rate must not be 0, since `fill_buckets` divides by the result.
double periods_per_second(const policer_context& context) {
    return std::ldexp(static_cast<double>(context.tsc_hz), -POLICER_PERIOD_SHIFT);
}

// Packet rates become kilobits at 2048 bits a packet, and bursts in milliseconds become bytes at
// that rate. For example, 1000 packets a second for 200 ms is 2048 kbps and 51200 bytes, which is
// 200 packets of 256 bytes. An unknown rate type gives no value, and the caller reports it.
std::optional<rates> rates_of(const config& cfg, const policer_context& context) {
    if (cfg.rate_type == HVX_QOS_RATE_KBPS)
        return rates{cfg.rb.kbps.cir_kbps, cfg.rb.kbps.eir_kbps, cfg.rb.kbps.cb_bytes, cfg.rb.kbps.eb_bytes};
    if (cfg.rate_type != HVX_QOS_RATE_PPS) return std::nullopt;

    // Kilobits a second times milliseconds is plain bits, so dividing by 8 is all that is left to
    // do.
    const auto bytes = [&](u64 kbps, u32 ms) { return rounded(kbps * ms, 8, context); };
    const u32 cir = rounded(cfg.rb.pps.cir_pps * bits_per_packet, 1000, context);
    const u32 eir = rounded(cfg.rb.pps.eir_pps * bits_per_packet, 1000, context);
    // The bursts are taken from the rounded rates, not from the packet rates, so that they agree
    // with the rate that is stored. 100 packets a second is 204.8 kbps, rounded to 205; a burst of
    // 200 ms is then 5125 bytes, and 5125 * 8 / 205 gives 200 ms again.
    return rates{cir, eir, bytes(cir, cfg.rb.pps.cb_ms), bytes(eir, cfg.rb.pps.eb_ms)};
}

// Null if the rates suit that kind of policer.
const char* fault_of(const rates& w, u8 rfc) {
    // A two-colour policer passes its own test first and then falls into the single-rate one. As
    // its excess burst is 0 by then, it needs a committed burst, whereas a three-colour policer
    // may have either burst.
    switch (rfc) {
    case HVX_QOS_1R2C:
        if (w.eb != 0) return "Policer parameter validation failed -- 1R2C.\n";
        [[fallthrough]];
    case HVX_QOS_1R3C:
        // A single-rate policer must not name an excess rate, even one equal to the committed
        // rate.
        if (w.cir != 0 && w.eir == 0 && (w.cb != 0 || w.eb != 0)) return nullptr;
        return "Policer parameter validation failed -- 1R.\n";
    case HVX_QOS_2R3C:
    case HVX_QOS_2R3C_COLOR_AWARE:
        // Equal rates are accepted, but both bursts must be non-zero.
        if (w.cir != 0 && w.cir <= w.eir && w.cb != 0 && w.eb != 0) return nullptr;
        return "Policer parameter validation failed -- 2R.\n";
    default: return "Config parameter validation failed. RFC not supported\n";
    }
}

constexpr i64 max_limit = std::numeric_limits<i64>::max();

// The limits are signed in table memory, so a burst beyond the largest signed value is capped and
// not allowed to turn negative.
i64 limit_of(u64 burst) { return static_cast<i64>(std::min<u64>(burst, max_limit)); }

// The finest scale at which the limit, and the tokens of 1024 periods, still fit 32 bits. Of larger
// values only the low word counts, but nothing may be shifted out of its field.
int scale_for(u64 limit, u32 tokens) {
    // Counts the free high bits of the wider of the two values. For a limit of 51200 and 13
    // tokens, the limit takes 16 bits and 13 << 10 takes 14, so the scale is 16. The final 1 keeps
    // the count at 31 or less when both are 0.
    const int finest = std::countl_zero(static_cast<u32>(limit) | tokens << 10 | 1);
    // The further bounds matter when high bits are missing from the 32-bit view. One less than the
    // limit's leading zeros keeps its sign bit clear, and the zeros of `tokens` cover the bits
    // that the shift by 10 drops.
    return std::min({finest, std::countl_zero(limit) - 1, std::countl_zero(tokens)});
}

// Expects both limits to be in bytes already, and turns them into scaled units in place, so it
// must run just once on a policer. With a 2.5 GHz clock, 2048 kbps and a limit of 51200 bytes, a
// period brings about 13.42 bytes; at scale 16 that is stored as 879609 tokens, and the limit as
// 51200 << 16.
void fill_buckets(policer& phys, u32 committed_kbps, u32 peak_kbps, const policer_context& context) {
    constexpr double max_word = std::numeric_limits<u32>::max();
    const double committed = double{bytes_per_kilobit} * committed_kbps / periods_per_second(context);
    const double peak = double{bytes_per_kilobit} * peak_kbps / periods_per_second(context);
    const u64 limit = std::max(phys.current_limit, phys.extended_limit);
    // A policer has one scale for both buckets and both rates, so the smaller of the two
    // candidates is taken. The rates are capped before the cast because converting a double that
    // does not fit in 32 bits is undefined.
    const int scale = std::min(scale_for(limit, static_cast<u32>(std::min(committed, max_word))),
                               scale_for(limit, static_cast<u32>(std::min(peak, max_word))));
    // Clamped to at least 1, so a rate of 0 or one too slow for the scale still stores one token a
    // period.
    const auto tokens = [&](double bytes) {
        return static_cast<u32>(std::clamp(std::ldexp(bytes, scale), 1.0, max_word));
    };

    phys.scale = scale;
    // The limit has to be shifted before it is copied, so that limit and bucket are in the same
    // units.
    phys.current_bucket = phys.current_limit <<= scale;
    phys.extended_bucket = phys.extended_limit <<= scale;
    phys.cir_tokens_per_period = tokens(committed);
    phys.pir_tokens_per_period = tokens(peak);
}

// Buckets that never refill, and so give every packet the same colour.
void pin_buckets(policer& phys, bool committed_full, bool excess_full) {
    constexpr i64 full = 0xffffff;
    // Replaces the whole policer. Fields not named here become 0, among them the scale and both
    // token counts, and that is why the buckets do not refill.
    phys = {.single_rate = 1,
            .extended_limit = full,
            .current_limit = full,
            .current_bucket = committed_full ? full : -full,
            .extended_bucket = excess_full ? full : -full};
}

void apply_debug_override(const config& cfg, policer& phys, const policer_context& context) {
    switch (cfg.debug.debug_type) {
    case HVX_QOS_DEBUG_NO_DEBUG: break;
    // These values are stored without being shifted by the scale, in place of the full buckets.
    // The rates and limits stay as computed.
    case HVX_QOS_DEBUG_OVERRIDE_VALUES:
        phys.current_bucket = cfg.debug.current_bucket;
        phys.extended_bucket = cfg.debug.extended_bucket;
        break;
    case HVX_QOS_DEBUG_CONFORM: pin_buckets(phys, true, true); break;
    case HVX_QOS_DEBUG_EXCEED: pin_buckets(phys, false, true); break;
    case HVX_QOS_DEBUG_VIOLATE: pin_buckets(phys, false, false); break;
    // An unknown type is reported, but the policer stays as computed and the conversion still
    // succeeds.
    default: report(context, "Illegal debug type %d\n", cfg.debug.debug_type);
    }
}

// In single precision, which the stored policers depend on.
u32 burst_ms(u32 pps, u32 packets) {
    // The test for a rate of 0 also keeps the division below from giving an infinity, which cannot
    // be cast to an integer. Rows with neither rate nor burst come through here as 0.
    if (pps == 0 || packets == 0) return 0;
    // The time the given packets take at the given rate, cut down to whole milliseconds: 200
    // packets at 1000 a second take 200 ms, and 3500 at 12800 take 273.4 ms, kept as 273. Because
    // of the cut, a change in precision or in the order of the divisions can move a result by a
    // millisecond.
    return static_cast<u64>(1000.0F / (static_cast<float>(pps) / static_cast<float>(packets)));
}

// Expects a zeroed `cfg` and sets only what differs from that. The zeros stand for a kilobit rate,
// a two-colour single-rate policer and no debugging, and they leave the excess rate and burst at
// 0, as `fault_of` demands of that kind.
trans_layer_rc static_config(const log_static_policer_parameters_st& row, config& cfg,
                             const policer_context& context) {
    cfg.rnd_type = HVX_QOS_ROUND_TO_UP;
    if (row.rate_units == STATIC_POLICER_RATE_KBPS) {
        if (row.burst_units != STATIC_POLICER_BURST_BYTES)
            return refuse(context, "Must use bytes for burst when configuring a kbps policer\n");
        cfg.rb.kbps = {.cir_kbps = row.peak_rate, .cb_bytes = row.curr_bkt_limit};
        return OK_pushHW;
    }
    // Any rate unit other than kilobits is handled as packets from here on.
    const bool in_packets = row.burst_units == STATIC_POLICER_BURST_PKTS;
    if (!in_packets && row.burst_units != STATIC_POLICER_BURST_MS)
        return refuse(context, "Must use pkts or ms for burst when configuring a pps policer\n");
    cfg.rate_type = HVX_QOS_RATE_PPS;
    cfg.rb.pps = {.cir_pps = row.peak_rate,
                  .cb_ms = in_packets ? burst_ms(row.peak_rate, row.curr_bkt_limit) : row.curr_bkt_limit};
    return OK_pushHW;
}

}  // namespace

int x86_qos_pol_round(u64 numerator, u64 denominator, u64& rounded_value, log_qos_round_type_en round_type,
                      const policer_context& context) {
    // On either failure `rounded_value` is left untouched, which `rounded` relies on for its 0.
    if (denominator == 0) {
        context.report("Illegal denominator\n");
        return EINVAL;
    }
    switch (round_type) {
    // Adding half the denominator makes an exact half go up: 4 over 8 becomes (4 + 4) / 8 = 1.
    case HVX_QOS_ROUND_TO_CLOSEST: rounded_value = (numerator + denominator / 2) / denominator; return 0;
    case HVX_QOS_ROUND_TO_UP:
        // Tests the remainder instead of adding `denominator - 1` first, so a numerator near the
        // top of 64 bits does not wrap. 204801 over 1000 gives 204 + 1.
        rounded_value = numerator / denominator + (numerator % denominator != 0);
        return 0;
    case HVX_QOS_ROUND_TO_DOWN: rounded_value = numerator / denominator; return 0;
    default: context.report("Illegal round type\n"); return EINVAL;
    }
}

trans_layer_rc x86_pol_l2p(const config& cfg, policer& phys, const policer_context& context) {
    // Clears the lock and the time of the last update too, and leaves everything at 0 if the rate
    // type is refused below.
    phys = {};
    const std::optional<rates> w = rates_of(cfg, context);
    if (!w) return refuse(context, "Illegal rate type\n");

    phys.current_limit = limit_of(w->cb);
    phys.extended_limit = limit_of(w->eb);
    // A policer with no committed rate and no bursts is a valid one, but `fault_of` would refuse
    // it for its zero rate. It skips the checks, and its limits, buckets and tokens stay 0.
    if (w->cir == 0 && w->cb == 0 && w->eb == 0) {
        phys.single_rate = 1;  // nothing conforms
    } else {
        // Depends on the two single-rate kinds coming first in their enum.
        phys.single_rate = cfg.rfc <= HVX_QOS_1R3C;
        phys.color_aware = cfg.rfc == HVX_QOS_2R3C_COLOR_AWARE;
        if (const char* fault = fault_of(*w, cfg.rfc)) {
            context.report(fault);
            report(context, "Unable to compute hw param. Error: %d\n", Not_OK);
            return Not_OK;
        }
        // `fault_of` has made sure that a 1R3C policer has an excess rate of 0, so the committed
        // rate is put in its place to refill the excess bucket.
        fill_buckets(phys, w->cir, cfg.rfc == HVX_QOS_1R3C ? w->cir : w->eir, context);
    }
    // Must come last, since it overwrites the buckets or the whole policer. It applies to a
    // policer without rates as well.
    apply_debug_override(cfg, phys, context);
    return OK_pushHW;
}

trans_layer_rc x86_pol_p2l(const policer& phys, config& cfg, const policer_context& context) {
    // Shifting a 64-bit value by 64 or more is undefined, so a larger stored scale is brought down
    // to 63.
    const int scale = static_cast<int>(std::min(phys.scale, 63U));
    // Both steps round down, so a rate may come back one lower. The 879609 tokens stored at scale
    // 16 for 2048 kbps on a 2.5 GHz clock give 255999 bytes a second, and so 2047 kbps.
    const auto kbps = [&](u32 tokens) {
        const auto bytes_per_second =
            static_cast<u64>(std::ldexp(tokens, -scale) * periods_per_second(context));
        return static_cast<u32>(bytes_per_second / bytes_per_kilobit);
    };
    const u32 cir = kbps(phys.cir_tokens_per_period), eir = kbps(phys.pir_tokens_per_period);
    const u64 cb = phys.current_limit >> scale, eb = phys.extended_limit >> scale;

    // Nothing in `cfg` has been written yet, so an illegal rate type leaves it unchanged.
    if (cfg.rate_type == HVX_QOS_RATE_KBPS) {
        cfg.rb.kbps = {cir, eir, cb, eb};
    } else if (cfg.rate_type == HVX_QOS_RATE_PPS) {
        // Rounding to the closest makes up for the lost kilobit: 2047 kbps is 999.5 packets a
        // second and comes back as 1000. A burst of 51200 bytes at that rate likewise gives 200
        // ms. Where the rate is 0, the burst becomes 0 and the zero denominator is reported.
        const auto pps = [&](u64 rate) { return rounded(rate * 1000, bits_per_packet, context); };
        cfg.rb.pps = {pps(cir), pps(eir), rounded(cb * 8, cir, context), rounded(eb * 8, eir, context)};
    } else {
        return refuse(context, "Illegal rate type\n");
    }

    cfg.rnd_type = HVX_QOS_ROUND_TO_UP;
    // The kind is not stored as such, so it is inferred. A 1R3C policer without an excess burst
    // reads back as 1R2C, and one pinned by a debug type reads back as 1R3C, as its excess limit
    // is not 0.
    if (phys.single_rate)
        cfg.rfc = phys.extended_limit != 0 ? HVX_QOS_1R3C : HVX_QOS_1R2C;
    else
        cfg.rfc = phys.color_aware ? HVX_QOS_2R3C_COLOR_AWARE : HVX_QOS_2R3C;
    // The shift keeps the sign, but the cast keeps only the low 32 bits: a bucket pinned at
    // -0xffffff reads back as 0xff000001. The debug type is left as the caller had it.
    cfg.debug.current_bucket = static_cast<u32>(phys.current_bucket >> scale);
    cfg.debug.extended_bucket = static_cast<u32>(phys.extended_bucket >> scale);
    return OK_pushHW;
}

trans_layer_rc x86_qos_static_policers_init(std::span<const log_static_policer_parameters_st> rows,
                                            policer* phys, const policer_context& context) {
    // The caller must provide room in `phys` for as many policers as there are rows; only the
    // number of rows can be checked here.
    if (rows.size() > MAX_STATIC_POLICER) return Not_OK;
    for (const log_static_policer_parameters_st& row : rows) {
        // Made afresh for each row, because `static_config` relies on the zeros and would
        // otherwise inherit the units of the row before. Policers converted before a failure stay
        // written.
        config cfg{};
        if (static_config(row, cfg, context) != OK_pushHW) return Not_OK;
        if (x86_pol_l2p(cfg, *phys++, context) != OK_pushHW) {
            report(context, "Unable to convert logical to hw. Error: %d\n", Not_OK);
            return Not_OK;
        }
    }
    return OK_pushHW;
}

}  // namespace fwd
