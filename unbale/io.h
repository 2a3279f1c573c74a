// Archive input, the output block and CRC-16/ARC. One archive and one member are
// handled at a time through this module-level state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace unbale {

constexpr int kInputSize = 30720;

// Input side.
extern uint8_t input_buffer[kInputSize];
extern int input_pos;        // index of the next unread byte in input_buffer
extern int16_t input_left;   // unread bytes; -1 after a read that delivered nothing
extern uint32_t packed_left; // packed bytes of the member not yet taken by a counted read
extern dos::Handle archive_handle;
extern std::string password_key;  // empty when none was given
extern int key_pos;               // next key character; -1: no decoding

constexpr int kEnd = -1;  // what the reads return at the end of the data

int fill_input();
int next_packed_byte();   // counted read: a byte 0..255 or kEnd
int next_archive_byte();  // uncounted read: a byte 0..255 or kEnd
void apply_password();

// Output side. The block has 272 bytes of room behind output_limit for a run written
// before the next limit check.
extern uint8_t* output_block;
extern uint32_t output_limit;
extern uint32_t output_start;  // 2, or 8194 for methods 8 and 9
extern uint32_t output_pos;
extern uint16_t member_crc;
extern uint64_t member_length;  // bytes of the current member written out so far

bool allocate_output_block();  // false when not even the smallest block is available
void put_byte(uint8_t b);
void flush_output();
void discard_output_file();

const uint16_t* crc_table();  // 256 entries: entry i is the CRC of the byte i from 0
uint16_t crc16_update(const uint8_t* data, std::size_t length, uint16_t crc);
// The straightforward byte-at-a-time form of the same CRC, to check faster forms by.
uint16_t crc16_reference(const uint8_t* data, std::size_t length, uint16_t crc);

}  // namespace unbale
