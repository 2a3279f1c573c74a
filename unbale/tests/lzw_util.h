// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Runs one member through the extractor's own decode_member, inside the test program,
// from packed bytes in a file to the bytes written to an output file.
#pragma once
#include <string>

#include "unbale/io.h"
#include "unbale/state.h"
#include "unbale/tests/support/arc_writer.h"

namespace lzw_test {

using arc_test::Bytes;

inline const std::string kProgram = std::string(BUILD_DIR) + "/unbale";
inline const std::string kFixtures = std::string(SOURCE_DIR) + "/testdata/arc";

// limit: the output limit to decode with (0: the largest block), so that flushes fall
// inside strings and runs with small values.
inline Bytes decode_packed(int method, const Bytes& packed, uint32_t limit = 0) {
  using namespace unbale;
  arc_test::TempDir dir;
  const std::string in_path = dir.path + "/PACKED", out_path = dir.path + "/OUT";
  arc_test::write_file(in_path, packed);
  if (output_block.data == nullptr) allocate_output_block();
  static const uint32_t full_limit = output_block.limit;
  output_block.limit = limit ? limit : full_limit;
  if (options.message_output == 1) dos::open("NUL", dos::kReadWrite, options.message_output);
  dos::open(in_path, dos::kRead, archive.archive_handle);
  archive.input_pos = 0;
  archive.input_left = 0;
  archive.archive_pos = uint32_t(packed.size());
  archive.member_header = MemberHeader{};
  archive.member_header.method = uint8_t(method);
  std::snprintf(archive.member_header.name, sizeof archive.member_header.name, "MEMBER");
  archive.member_header.packed_size = uint32_t(packed.size());
  archive.member_header.unpacked_size = UINT32_MAX;  // output is cut at the header's length
  options.output_mode = kExtract;
  options.test_mode = false;
  options.password_given = false;
  target.output = MemberOutput{};
  target.output.write = write_file;
  target.output.path = out_path;
  dos::create(out_path, target.output.handle);
  target.output.file_open = true;
  decode_member();
  dos::close(target.output.handle);
  target.output.file_open = false;
  dos::close(archive.archive_handle);
  output_block.limit = full_limit;
  return arc_test::read_file(out_path);
}

// Codes packed into groups of width bytes as the dynamic coding stores them; pad() ends a
// group early, as the coder does when the width changes or after a clear code.
struct CodePacker {
  Bytes out;
  uint64_t acc = 0;
  int bits = 0, codes = 0, width = 9;
  void put(uint32_t code, int w) {
    if (w != width) pad();
    width = w;
    acc |= uint64_t(code) << bits;
    bits += w;
    while (bits >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
    if (++codes == 8) codes = 0;
  }
  void pad() {
    while (codes != 0) put(0, width);
  }
  Bytes finish() {
    if (bits > 0) out.push_back(uint8_t(acc));
    bits = 0;
    return out;
  }
};

}  // namespace lzw_test
