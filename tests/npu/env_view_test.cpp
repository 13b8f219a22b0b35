// A check cannot write: through an env_view nothing of the environment is written, nor what it points to
// (the packet's buffer and bytes, the thread's counters, the node and the thread), nor by a copy of a
// pointer; and a step that writes (one that takes env_t) cannot be given one. The proof is the build of
// this file.
#include "npu/env_view.h"

#include <type_traits>
#include <utility>

#include "host/node.h"

namespace fwd {
namespace {

template <class Env>
concept writes_a_field = requires(Env env) { env->network_start = nullptr; };
template <class Env>
concept writes_a_record = requires(Env env) { env->baf.set(baf_f::l3_offset, 0); };
template <class Env>
concept writes_a_count = requires(Env env) { count(env, counter::ipv4_acl_tcam_lookup_miss); };
template <class Env>
concept writes_the_memo = requires(Env env) { env.metadata().disposition = DISP_NOT_SET; };
template <class Env>
concept writes_a_counter = requires(Env env) { env->stats.single[0] += 1; };
template <class Env>
concept writes_a_pair = requires(Env env) { env->stats.dual[0].pkt_count += 1; };
template <class Env>
concept counts_for_the_node = requires(Env env) { env->node->count(0); };
template <class Env>
concept sends_for_the_node = requires(Env env) { env->node->next(0).enqueue(0, 0); };
template <class Env>
concept traces_for_the_node = requires(Env env) { env->node->trace(*env->vlib_buffer); };
template <class Env>
concept writes_the_thread = requires(Env env) { env->vlib_main->graph_drains = 0; };
// A node's thread is as const as the node, and so are the thread's other nodes.
template <class Env>
concept counts_for_another_node = requires(Env env) { env->node->vm().node(0).count(0); };
template <class Env>
concept sends_for_another_node = requires(Env env) { env->node->vm().node(0).enqueue(0, 0); };
template <class Env>
concept traces_for_another_node = requires(Env env) { env->node->vm().node(0).trace(*env->vlib_buffer); };
template <class Env>
concept starts_a_frame = requires(Env env) { start_frame(env->node->vm().node(0)); };
template <class Env>
concept starts_a_frame_of_the_thread = requires(Env env) { start_frame(env->vlib_main->node(0)); };
template <class Buffer>
concept moves_the_buffer = requires(Buffer& buffer) { buffer.current_length = 0; };
template <class Env>
concept moves_its_buffer = requires(Env env) { env->vlib_buffer->current_length = 0; };
template <class Env>
concept writes_a_byte = requires(Env env) { env->pkt_start[0] = 0; };
template <class Env>
concept writes_the_network_header = requires(Env env) { env->network_start[0] = 0; };
template <class Env>
concept writes_a_parsed_byte = requires(Env env) { env->bytes_from(env->pkt_start)[0] = 0; };
template <class Env>
concept writes_a_header =
    requires(Env env) { header_in<ipv4_hdr_st>(env->bytes_from(env->pkt_start))->ttl = 0; };
template <class Env>
concept moves_a_later_buffer = requires(Env env) { env->vlib_buffer->next()->current_length = 0; };
template <class Env>
concept writes_a_saved_byte = requires(Env env) { env->classify.orig_pkt_start[0] = 0; };
template <class Env>
concept writes_a_recorded_byte = requires(Env env) { env->nf.l3_hdr[0] = 0; };
template <class Env>
concept copies_a_pointer_out = requires(Env env) { held_ptr<u8>(env->pkt_start)[0] = 0; };
template <class Env>
concept copies_the_environment = requires(Env env) { vek_env_st(*env); };
template <class Env>
concept takes_a_place_to_write = requires(Env env, const u8* place) { env->writable(place); };

// What the view forbids, the environment itself allows: the concepts are sound.
static_assert(writes_a_field<env_t> && writes_a_record<env_t> && writes_a_count<env_t>);
static_assert(!writes_a_field<env_view> && !writes_a_record<env_view> && !writes_a_count<env_view>);
static_assert(!writes_the_memo<env_view>);
// Nor the thread's counters, the node's or the thread's own state, that it points to.
static_assert(writes_a_counter<env_t> && writes_a_pair<env_t> && counts_for_the_node<env_t> &&
              sends_for_the_node<env_t> && traces_for_the_node<env_t> && writes_the_thread<env_t>);
static_assert(!writes_a_counter<env_view> && !writes_a_pair<env_view> && !counts_for_the_node<env_view> &&
              !sends_for_the_node<env_view> && !traces_for_the_node<env_view> &&
              !writes_the_thread<env_view>);
static_assert(counts_for_another_node<env_t> && sends_for_another_node<env_t> &&
              traces_for_another_node<env_t> && starts_a_frame<env_t> && starts_a_frame_of_the_thread<env_t>);
static_assert(!counts_for_another_node<env_view> && !sends_for_another_node<env_view> &&
              !traces_for_another_node<env_view> && !starts_a_frame<env_view> &&
              !starts_a_frame_of_the_thread<env_view>);
static_assert(moves_the_buffer<vlib_buffer_t> && !moves_the_buffer<const vlib_buffer_t>);
// Nor are the buffer and the packet's bytes, that the environment points to.
static_assert(moves_its_buffer<env_t> && writes_a_byte<env_t> && writes_the_network_header<env_t> &&
              writes_a_parsed_byte<env_t> && writes_a_header<env_t> && takes_a_place_to_write<env_t> &&
              moves_a_later_buffer<env_t> && writes_a_saved_byte<env_t> && writes_a_recorded_byte<env_t> &&
              copies_a_pointer_out<env_t> && copies_the_environment<env_t>);
static_assert(!moves_its_buffer<env_view> && !writes_a_byte<env_view> &&
              !writes_the_network_header<env_view> && !writes_a_parsed_byte<env_view> &&
              !writes_a_header<env_view> && !takes_a_place_to_write<env_view> &&
              !moves_a_later_buffer<env_view> && !writes_a_saved_byte<env_view> &&
              !writes_a_recorded_byte<env_view> && !copies_a_pointer_out<env_view> &&
              !copies_the_environment<env_view>);
static_assert(std::is_same_v<decltype(std::declval<env_view>().pkt_start()), const u8*>);

// Every environment is a view, for the helpers that only read; no view is an environment.
static_assert(std::is_convertible_v<env_t, env_view> && !std::is_convertible_v<env_view, env_t>);

}  // namespace
}  // namespace fwd
