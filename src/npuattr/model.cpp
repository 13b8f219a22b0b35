// The catalogue, the regions and the resource model, laid out in the records that C callers read.
#include <algorithm>
#include <cstdlib>

#include "npuattr/context.h"
#include "npuattr/npuattr.h"
#include "tables/catalogue.h"
#include "tables/initial.h"
#include "tables/mapping.h"
#include "tables/resources.h"

namespace fwd::npuattr {

static_assert(sizeof(hvx_attributes_st) == 184 && sizeof(hvx_region_st) == 112);
static_assert(sizeof(hvxplane_region_info_st) == 48 && sizeof hvx_attributes_paging == 192);

hvx_attributes_st* hvx_attributes_tbl[HVX_MAX_STRUCTURES];
hvx_region_st hvx_attributes_reg[128];
hvxplane_region_info_st hvx_region_info;
hvx_paging_st hvx_attributes_paging[1];

namespace {

bool lite_mode, init_done;
hvx_attributes_st records[HVX_MAX_STRUCTURES];
hvx_attributes_st* members[HVX_RGN_MAX][HVX_MAX_STRUCTURES];
resource_model rsrc_attr;

// The table numbers in the order in which callers find them in the regions' lists, a region a line.
// clang-format off
constexpr u8 member_order[] = {
    15, 16,
    29, 31, 38, 20, 18, 105, 17, 23, 110, 22, 148, 149, 12, 11, 13,
    3, 32, 34, 58, 59, 60, 61, 62, 68, 73, 74, 81, 82, 84, 85, 89, 95, 114, 115, 116, 117, 125, 127, 126,
    140,
    24, 28, 33, 35, 36, 63, 67, 71, 72, 77, 78, 79, 80, 83, 86, 87, 100, 102, 103, 104, 106, 107, 108,
    111, 112, 113, 118, 142, 141, 52, 143, 51, 151,
    0, 1, 2, 4, 121, 5, 122, 123, 7, 6, 124, 27, 26, 37, 46, 48, 49, 53, 54, 55, 56, 64, 152, 69, 70, 9,
    88, 90, 91, 92, 93, 144, 98, 99, 109, 131, 132, 146, 147, 150, 10,
    50, 96, 97, 153,
    47, 57, 65, 66, 75, 76, 119, 120,
    30, 39, 40, 41, 42, 43, 45, 44, 145,
    133, 134, 135, 136, 137, 138, 139,
};
// clang-format on
static_assert(std::ranges::all_of(catalogue, [](const table_row& row) {
    return std::ranges::count(member_order, row.struct_number) == (row.region_id != HVX_RGN_UNDEF);
}));

#define FAIL_CHECK(format, ...)                                                                          \
    (std::fprintf(stderr, "\nError: " format "\n%s: %d %s -- assertion failed\n", __VA_ARGS__, __FILE__, \
                  __LINE__, "0"),                                                                        \
     std::abort())

hvx_attributes_st attributes_of(const table_row& row) {
    const str_numbers_en number = row.struct_number;
    const hash_row& hash = row.hash;
    hvx_attributes_st record{
        .hvy_tid = hvy_tid_of(number),
        .struct_number = number,
        .struct_type = row.struct_type,
        .region_id = row.region_id,
        .table_type = row.table_type,
        .tbl_alloc_type = row.tbl_alloc_type,
        .table_init = row.table_init,
        .logical_key_size = row.logical_key_size,
        .key_size = row.key_size,
        .logical_result_size = row.logical_result_size,
        .result_size = row.result_size,
        .host_entry_size = row.host_entry_size,
        .max_entries = fwd::num_entry_table(number, lite_mode),
        .vbase = row.vbase,
        .coherent_update = row.coherent_update,
        .valid = row.valid,
        .version = number == HASH_HOST_DYN_BUCKET_STR || number == L2_SMAC_STR ? 512U : 256U,
    };
    row.name.copy(record.str_name, sizeof record.str_name - 1);
    record.type_str.hvx_hash_st.hash_params = {
        .id = hash.id,
        .hash_fn_type = hash.hash_fn_type,
        .dplane_managed = hash.dplane_managed,
        .host_rsvd_index = hash.host_rsvd_index,
        .q_delay = hash.q_delay,
        .index_q_addr = hash.index_q_addr,
        .index_q_array_addr = hash.index_q_array_addr,
        .phys_result_offset = hash.phys_result_offset,
    };
    return record;
}

// The mode that the model has been built for, by now.
bool built_lite() {
    hvx_init_attributes();
    return lite_mode;
}

}  // namespace

void hvx_init_attributes_enable_lite_mode() { lite_mode |= !init_done; }

int hvx_init_attributes() {
    if (init_done) return 0;
    hvx_alloc_regions();
    x86_setup_table_attributes();
    x86_setup_region_info();
    dpa_init_resource();
    x86_setup_table_init();
    set_table_offsets();
    hvx_region_info = {HVX_RGN_MAX, hvx_attributes_reg, HVX_MAX_STRUCTURES, hvx_attributes_tbl, 0, nullptr};
    verify_region_alignment();
    init_done = true;
    return 0;
}

void hvx_alloc_regions() {
    std::ranges::fill(hvx_attributes_reg, hvx_region_st{});
    for (u32 id = 0; id < HVX_RGN_MAX; ++id) hvx_attributes_reg[id].attr_ptr = members[id];
}

void x86_setup_table_attributes() {
    for (const table_row& row : catalogue)
        if (row.exists())
            hvx_attributes_tbl[row.struct_number] = &(records[row.struct_number] = attributes_of(row));

    int counts[HVX_RGN_MAX] = {};
    for (const u8 number : member_order) {
        const hvx_region_id_en id = catalogue[number].region_id;
        members[id][counts[id]] = &records[number];
        hvx_attributes_reg[id].num_structs = ++counts[id];
    }
}

void x86_setup_region_info() {
    for (const region_row& row : region_rows) {
        hvx_region_st& region = hvx_attributes_reg[row.id];
        row.name.copy(region.region_name, sizeof region.region_name - 1);
        region.region_id = row.id;
        region.is_static = row.is_static;
        region.init_to_zero = row.id == HVX_RGN_STATS_STATIC;
        region.host_shadow = !region.init_to_zero;
        region.is_cached = row.is_cached;
        region.virt_start = region.phys_start = fwd::region_base_addr(row.id, lite_mode);
        region.virt_size = region.phys_size = fwd::region_phys_size(row.id, lite_mode);
        region.alignment_size = region_alignment;
    }
}

int dpa_init_resource() {
    rsrc_attr = resources(lite_mode);
    velderon_verify_regions();
    return 0;
}

void x86_setup_table_init() {
    static auto& images =
        *new std::array<std::vector<u8>, HVX_MAX_STRUCTURES>;  // outlives every exit handler
    for (u32 number = 0; number < HVX_MAX_STRUCTURES; ++number) {
        if (images[number].empty()) images[number] = table_init_data(str_numbers_en{number}, library_context);
        records[number].table_init_data = images[number].empty() ? nullptr : images[number].data();
    }
}

void set_table_offsets() {
    for (u32 number = 0; number < HVX_MAX_STRUCTURES; ++number)
        records[number].reg_offset = fwd::table_region_offset(number);
}

// The compiler has checked the catalogue itself. These two check the records, which a caller can write.

void velderon_verify_regions() {
    u32 sum = 0;
    for (const hvx_attributes_st& record : records)
        if (record.valid && record.struct_type == STAT) sum += record.result_size * record.max_entries;
    const u32 size = hvx_attributes_reg[HVX_RGN_STATS_STATIC].phys_size;
    if (sum != size) FAIL_CHECK("Stats Tables do not equal Stats Static Region.%x != %x", sum, size);
}

void verify_region_alignment() {
    for (const hvx_region_st& region : std::span(hvx_attributes_reg, HVX_RGN_MAX)) {
        if (region.virt_start % region_alignment != 0)
            FAIL_CHECK("Virtual start is unaligned for region %s start 0x%08x", region.region_name,
                       static_cast<u32>(region.virt_start));
        if (region.phys_start % region_alignment != 0)
            FAIL_CHECK("Physical start is not aligned to a MMU page for region %s", region.region_name);
    }
}

u32 num_entry_table(str_numbers_en number) { return fwd::num_entry_table(number, built_lite()); }
u32 sizeof_table_str(str_numbers_en number) { return fwd::sizeof_table_str(number, built_lite()); }
u32 sizeof_table(const hvx_attributes_st* table) {
    return sizeof_table_str(table ? table->struct_number : UNDEF_STR);
}
u64 region_base_addr(hvx_region_id_en id) { return fwd::region_base_addr(id, built_lite()); }
u32 region_phys_size(hvx_region_id_en id) { return fwd::region_phys_size(id, built_lite()); }

u32 sizeof_table_entry(str_numbers_en number) {
    hvx_init_attributes();
    return fwd::sizeof_table_entry(number);
}

u64 table_base_addr(str_numbers_en number) {
    hvx_init_attributes();
    return fwd::table_base_addr(number);
}

u64 table_region_offset(str_numbers_en number) {
    hvx_init_attributes();
    return fwd::table_region_offset(number);
}

hvxplane_region_info_st* get_hvx_region_info() {
    hvx_init_attributes();
    return &hvx_region_info;
}

u32 dpa_get_num_regions() { return rsrc_attr.num_regions; }
const dpa_region_t* dpa_get_region_attributes() { return rsrc_attr.region.data(); }
const dpa_table_t* dpa_get_table_attributes() { return rsrc_attr.table.data(); }
int dpa_destroy_resource() { return 0; }

const dpa_tree_t* dpa_get_tree_attributes(u32* num_trees) {
    if (num_trees) *num_trees = rsrc_attr.num_regions != 0 ? rsrc_attr.tree.size() : 0;
    return rsrc_attr.tree.data();
}

}  // namespace fwd::npuattr
