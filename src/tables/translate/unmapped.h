// The translations of records for which there is no table, so that no dispatch row leads to them.
// As in any translator, `out` must arrive zeroed.
#pragma once

#include "tables/l2_services/logical.h"
#include "tables/translate/translate.h"
#include "tables/tunnel/logical.h"
#include "tables/tunnel/physical.h"

namespace fwd {

// A binding has no result.
trans_layer_rc hvx_xlate_dhcp_binding_key(const hvx_l2_np_ttf_dhcp_binding_key_st& in,
                                          dhcp_binding_key_st& out);

// With `gre_flag` these are the translations of GRE_IFH2INDEX_STR; without, they fill the `lisp` views.
trans_layer_rc lisp_instance_to_vrf_xlate_key(const lisp_instance_hash_key_type& in,
                                              gre_ifh_proto_2_index_key_st& out);
trans_layer_rc lisp_instance_to_vrf_xlate_result(const lisp_instance_hash_table_st& in,
                                                 gre_ifh_proto_2_index_table_st& out,
                                                 handle_resolver resolve);

}  // namespace fwd
