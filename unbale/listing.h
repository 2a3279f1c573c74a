// The listing of option V: one line per selected member, column heads before the first
// line of an archive, totals after its end mark. Everything goes to message_output.
#pragma once
#include <cstdint>
#include <string_view>

#include "unbale/state.h"

namespace unbale {

// Per-archive listing state; process_archive resets it for every archive.
extern bool list_header_shown;
extern uint16_t listed_count;
extern uint32_t total_unpacked;
extern uint32_t total_packed;

void list_member();  // the current member's line, after the column heads when due
void list_totals();  // after the end mark, when the heads were shown
std::string_view maker_label(const MemberHeader& member);
void write_size(uint32_t value);
void write_ratio(uint32_t unpacked, uint32_t packed);

}  // namespace unbale
