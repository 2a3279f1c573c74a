// The member decoders. They read packed bytes through the archive input and write
// through the output block; a damaged member shows only as a CRC mismatch.
#pragma once
#include <cstdint>

namespace unbale {

// Run-length unpacking (methods 3, 4, 6, 8).
extern bool repeat_pending;
void put_unpacked_byte(uint8_t b);

void copy_stored();  // method 2 (and 1)
void copy_packed();  // method 3
bool read_decode_tree();  // method 4: false for an invalid tree
void unsqueeze();

void uncrunch_hashed(bool unpack_runs);     // methods 5 and 6
void uncrunch_dynamic(int max_code_width);  // methods 8 (12) and 9 (13)

}  // namespace unbale
