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

// The squeezed member's tree and the table that decodes codes of up to 8 bits in one
// lookup: an entry with bits != 0 holds a symbol, one with bits == 0 the node reached
// after 8 bits.
struct FastEntry {
  int16_t symbol;
  uint8_t bits;
  uint8_t node;
};
extern int16_t decode_tree[256][2];
extern FastEntry fast_decode_table[256];
extern uint32_t tree_bytes_read;  // count and nodes read by read_decode_tree

// Straightforward forms of the decoders, byte by byte through the counted read, to
// check the fast forms by.
void copy_stored_reference();
void copy_packed_reference();
void unsqueeze_reference();

void uncrunch_hashed(bool unpack_runs);     // methods 5 and 6
void uncrunch_dynamic(int max_code_width);  // methods 8 (12) and 9 (13)

}  // namespace unbale
