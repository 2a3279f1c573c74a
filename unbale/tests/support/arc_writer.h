// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// An ARC archive writer for the tests and benchmarks: it encodes members of every method
// the extractor reads (stored, packed, squeezed, the hashed and the dynamic LZW codings),
// XORs packed data with a password, and adds the comment trailer. It is written from the
// format rules alone and shares no code with the extractor.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace arc_test {

using Bytes = std::vector<uint8_t>;

// The date and time of the fixture members, 1989-07-14 13:37:42.
constexpr uint16_t kDate = 0x12EE;
constexpr uint16_t kTime = 0x6CB5;

uint16_t crc16(std::span<const uint8_t> data);

// Run-length packing with the marker 0x90: a run of 3 or more is the byte, 0x90 and the
// run's length (at most 255, longer runs go on with further 0x90 counts); a data byte
// 0x90 is 0x90 0x00.
Bytes rle_encode(std::span<const uint8_t> data);

// Method 4: run-length packing, then Huffman coding with the end symbol 256: the node
// count, the nodes (child for bit 0, child for bit 1, negative = leaf), the bits least
// significant first.
// Some archivers leave the end symbol out; the spare bits of their last byte then hold
// whatever the coder had there. padding gives symbols whose codes follow the data's (the
// symbols count in the tree's weights): cut where the byte that holds the data's last bit
// ends, or, with whole_padding, written in full. Bits still spare are 0.
struct SqueezeOptions {
  bool end_symbol = true;
  Bytes padding;
  bool whole_padding = false;
};
Bytes squeeze(std::span<const uint8_t> data, const SqueezeOptions& options = {});
// The spare bits of the byte that holds the last bit of the data's (and end symbol's)
// codes, 0 to 7: the room that padding has before the byte ends.
int squeeze_spare_bits(std::span<const uint8_t> data, const SqueezeOptions& options = {});

// Methods 5 (rle false) and 6: 12-bit codes in 3-byte pairs, strings placed by the
// hashed slot rule.
Bytes crunch_hashed(std::span<const uint8_t> data, bool rle);

// Methods 8 (max_width 12: run-length packing first, and a leading byte 12) and 9
// (max_width 13): growing codes in groups of width bytes, clear code 256.
struct DynamicOptions {
  bool clear_when_full = true;  // a clear code as soon as the table is full
  int clear_every = 0;          // also a clear code after this many codes (0: never)
};
Bytes crunch_dynamic(std::span<const uint8_t> data, int max_width, DynamicOptions options = {});

// The packed data of a member of the given method (1 and 2: the bytes themselves).
Bytes encode(int method, std::span<const uint8_t> data);

struct Member {
  std::string name;                   // at most 13 bytes go into the name field
  int method = 2;                     // 1 writes the short header
  Bytes data;                         // the unpacked bytes
  uint16_t date = kDate, time = kTime;
  std::optional<Bytes> packed;        // packed data to store instead of encode(method, data)
  std::optional<uint16_t> crc;        // stored CRC instead of the data's
  std::optional<uint32_t> unpacked_size;
  std::optional<uint32_t> packed_size;  // header field instead of the packed data's length
  Bytes name_tail;                    // bytes written behind the name's terminating 0
};

inline Member member(std::string name, int method, Bytes data) {
  Member m;
  m.name = std::move(name);
  m.method = method;
  m.data = std::move(data);
  return m;
}

struct ArchiveOptions {
  std::string password;  // XORed over each member's packed data
  std::string comment;   // a comment record and trailer behind the end mark
  bool end_mark = true;
  Bytes prefix;          // bytes in front of the first header
};

// The 13-byte name field of a member (name, 0, tail, zeros).
std::array<uint8_t, 13> name_field(const Member& member);
// The header bytes of a member, marker included, as they precede its packed data.
Bytes header_bytes(const Member& member, uint32_t packed_size);
Bytes write_archive(std::span<const Member> members, const ArchiveOptions& options = {});

// English-like text from a fixed word list, lines ended by CR LF; the same seed gives the
// same text.
Bytes english_text(std::size_t size, uint32_t seed);
// Random bytes, the same for the same seed.
Bytes random_bytes(std::size_t size, uint32_t seed);

// A method 5 stream whose third code names a string whose predecessor chain runs in a
// circle; the decoder's string stack overflows on it.
Bytes circular_hashed_stream();

void write_file(const std::string& path, std::span<const uint8_t> data);
Bytes read_file(const std::string& path);

// A fresh directory under /tmp, removed with everything in it when the object goes.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
};

// Runs a program with its arguments in a directory, standard input from /dev/null, and
// returns its exit code (-1 when it could not be run) with standard output in out.
int run_program(const std::string& dir, const std::vector<std::string>& args, std::string& out);

}  // namespace arc_test
