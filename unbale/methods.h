// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The member methods of the ARC format: what the listing, the progress line and the
// decoding need to know of each, in one table.
#pragma once
#include <cstdint>

#include "unbale/decoders.h"

namespace unbale {

using Decoder = Decoded (*)(PackedInput& in, RunWriter& out);

struct Method {
  const char* listing_text;   // 8 characters
  const char* progress_text;  // null: the method is refused as unknown
  Decoder decode;             // the form the program runs
  Decoder decode_plain;       // the straightforward form, the same for a decoder without a fast one
  uint32_t output_start;      // where the member's bytes begin in the output block
};

// The entry of a method byte of a header (1 to 11; any other byte gives the entry of an
// unknown method).
const Method& method_info(int method);

}  // namespace unbale
