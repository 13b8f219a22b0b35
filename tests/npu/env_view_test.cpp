// A check cannot write: through an env_view nothing of the environment is written, and a step that writes
// (one that takes env_t) cannot be given one. The proof is the build of this file.
#include "npu/env_view.h"

#include <type_traits>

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
template <class Buffer>
concept moves_the_buffer = requires(Buffer& buffer) { buffer.current_length = 0; };

// What the view forbids, the environment itself allows: the concepts are sound.
static_assert(writes_a_field<env_t> && writes_a_record<env_t> && writes_a_count<env_t>);
static_assert(!writes_a_field<env_view> && !writes_a_record<env_view> && !writes_a_count<env_view>);
static_assert(!writes_the_memo<env_view>);
static_assert(moves_the_buffer<vlib_buffer_t> && !moves_the_buffer<const vlib_buffer_t>);

// Every environment is a view, for the helpers that only read; no view is an environment.
static_assert(std::is_convertible_v<env_t, env_view> && !std::is_convertible_v<env_view, env_t>);

}  // namespace
}  // namespace fwd
