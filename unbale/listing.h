// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The listing of option V: one line per selected member, column heads before the first
// line of an archive, totals after its end mark. Everything goes to message_output.
#pragma once
#include <cstdint>
#include <string_view>

#include "unbale/state.h"

namespace unbale {

// Per-archive listing state; process_archive resets it for every archive.
struct Listing {
  bool list_header_shown = false;
  uint32_t listed_count = 0;
  uint32_t total_unpacked = 0;
  uint32_t total_packed = 0;
};
extern Listing listing;

void list_member();  // the current member's line, after the column heads when due
void list_totals();  // after the end mark, when the heads were shown
std::string_view maker_label(const MemberHeader& member);

}  // namespace unbale
