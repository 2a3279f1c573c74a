// Temporary stand-ins until the listing and the LZW decoders are in; weak, so that the
// real routines take their place as soon as they are built.
#include "unbale/listing.h"
#include "unbale/methods.h"

namespace unbale {
__attribute__((weak)) bool list_header_shown = false;
__attribute__((weak)) uint16_t listed_count = 0;
__attribute__((weak)) uint32_t total_unpacked = 0;
__attribute__((weak)) uint32_t total_packed = 0;
__attribute__((weak)) void list_member() {}
__attribute__((weak)) void list_totals() {}
__attribute__((weak)) std::string_view maker_label(const MemberHeader&) { return "???"; }
__attribute__((weak)) void write_size(uint32_t) {}
__attribute__((weak)) void write_ratio(uint32_t, uint32_t) {}
__attribute__((weak)) void uncrunch_hashed(bool) {}
__attribute__((weak)) void uncrunch_dynamic(int) {}
}  // namespace unbale
