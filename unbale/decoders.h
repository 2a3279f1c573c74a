// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The member decoders. Each reads a member's packed bytes from an input and writes the
// decoded bytes through a run writer into the member's output; a damaged member shows
// only as a CRC mismatch, except in the two verdicts below.
#pragma once
#include <cstdint>

namespace unbale {

struct PackedInput;
struct RunWriter;

enum class Decoded {
  done,
  abandoned,       // a squeezed member whose decode tree is invalid
  table_overflow,  // a crunched member whose chains run in a circle (a damaged stream)
};

// Methods 8 and 9 assemble a string from its last byte to its first in the first 8,192
// bytes of the output block, their reversal area (8,191 links and a byte at most), so
// their bytes begin behind it; the byte at 8,192 is left unused as the byte at 0 is for
// the other methods, whose bytes begin at 2.
constexpr uint32_t kReversalSize = 8192;
constexpr uint32_t kStart = 2;
constexpr uint32_t kStartBehindReversal = kReversalSize + kStart;

Decoded copy_stored(PackedInput& in, RunWriter& out);  // method 2 (and 1)
Decoded copy_packed(PackedInput& in, RunWriter& out);  // method 3
Decoded unsqueeze(PackedInput& in, RunWriter& out);    // method 4: the decode tree, then the bit stream
Decoded uncrunch_hashed(PackedInput& in, RunWriter& out, bool unpack_runs);     // methods 5 and 6
Decoded uncrunch_dynamic(PackedInput& in, RunWriter& out, int max_code_width);  // methods 8 (12) and 9 (13)

// The plain forms, to check the fast forms by: the stored and packed copies byte by byte,
// the squeezed stream one bit at a time from the tree's root, and the LZW decoders by
// their general steps alone, every string walked.
Decoded copy_stored_reference(PackedInput& in, RunWriter& out);
Decoded copy_packed_reference(PackedInput& in, RunWriter& out);
Decoded unsqueeze_reference(PackedInput& in, RunWriter& out);
Decoded uncrunch_hashed_reference(PackedInput& in, RunWriter& out, bool unpack_runs);
Decoded uncrunch_dynamic_reference(PackedInput& in, RunWriter& out, int max_code_width);

}  // namespace unbale
