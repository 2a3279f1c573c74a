// The member decoders. They read packed bytes through the archive input and write
// through the output block; a damaged member shows only as a CRC mismatch. Each returns
// abandoned only for a squeezed member whose decode tree is invalid.
#pragma once
#include <cstdint>

#include "unbale/state.h"

namespace unbale {

Decoded copy_stored();  // method 2 (and 1)
Decoded copy_packed();  // method 3
Decoded unsqueeze();    // method 4: the decode tree, then the bit stream
Decoded uncrunch_hashed(bool unpack_runs);     // methods 5 and 6
Decoded uncrunch_dynamic(int max_code_width);  // methods 8 (12) and 9 (13)

// The plain forms, to check the fast forms by: the stored and packed copies byte by byte
// through the counted read, the squeezed stream one bit at a time from the tree's root,
// and the LZW decoders by their general steps alone, every string walked.
Decoded copy_stored_reference();
Decoded copy_packed_reference();
Decoded unsqueeze_reference();
Decoded uncrunch_hashed_reference(bool unpack_runs);
Decoded uncrunch_dynamic_reference(int max_code_width);

}  // namespace unbale
