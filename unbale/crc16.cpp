// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// CRC-16/ARC, the check of every member's unpacked bytes.
#include "unbale/crc16.h"

#include <array>

namespace unbale {

// CRC-16/ARC: polynomial 0x8005 taken least significant bit first (0xA001), initial
// value 0, no final exclusive-or. Eight tables let the fast form take 8 bytes a step.
namespace {

using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (int i = 0; i < 256; ++i) {
    uint16_t c = uint16_t(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
    t[0][i] = c;
  }
  for (int i = 0; i < 256; ++i)
    for (int s = 1; s < 8; ++s) t[s][i] = uint16_t((t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF]);
  return t;
}

constexpr CrcTables crc_tables = make_crc_tables();
static_assert(crc_tables[0][1] == 0xC0C1 && crc_tables[0][7] == 0xC241);

}  // namespace

const uint16_t* crc_table() { return crc_tables[0].data(); }

uint16_t crc16_reference(const uint8_t* data, std::size_t length, uint16_t crc) {
  for (std::size_t i = 0; i < length; ++i)
    crc = uint16_t((crc >> 8) ^ crc_tables[0][(crc ^ data[i]) & 0xFF]);
  return crc;
}

uint16_t crc16_update(const uint8_t* data, std::size_t length, uint16_t crc) {
  const auto& t = crc_tables;
  while (length >= 8) {
    const uint32_t lo = uint32_t(data[0] | (data[1] << 8)) ^ crc;
    crc = uint16_t(t[7][lo & 0xFF] ^ t[6][lo >> 8] ^ t[5][data[2]] ^ t[4][data[3]] ^
                   t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
    data += 8;
    length -= 8;
  }
  while (length-- > 0) crc = uint16_t((crc >> 8) ^ t[0][(crc ^ *data++) & 0xFF]);
  return crc;
}

}  // namespace unbale
