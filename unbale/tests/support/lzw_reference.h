// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Straightforward decoders of the dynamic LZW coding (methods 8 and 9), code by code and
// byte by byte, to check the extractor's fast decoder against, also on damaged streams.
#pragma once
#include "unbale/tests/support/arc_writer.h"

namespace arc_test {

// The member's bytes as the extractor must produce them from the packed data: for
// max_width 12 behind a leading byte and through the run-length rule.
Bytes reference_uncrunch_dynamic(std::span<const uint8_t> packed, int max_width);

// The hashed coding (methods 5 and 6), string by string on a stack. overflow is set, and
// the bytes so far returned, when a string does not fit the 4,096-byte stack.
Bytes reference_uncrunch_hashed(std::span<const uint8_t> packed, bool runs, bool& overflow);

// The run-length rule over a whole byte sequence.
Bytes reference_unpack_runs(std::span<const uint8_t> data);

}  // namespace arc_test
