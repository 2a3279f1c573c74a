// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// CRC-16/ARC: polynomial 0x8005 taken least significant bit first, initial value 0.
#pragma once
#include <cstddef>
#include <cstdint>

namespace unbale {

const uint16_t* crc_table();  // 256 entries: entry i is the CRC of the byte i from 0
uint16_t crc16_update(const uint8_t* data, std::size_t length, uint16_t crc);
// The straightforward byte-at-a-time form of the same CRC, to check faster forms by.
uint16_t crc16_reference(const uint8_t* data, std::size_t length, uint16_t crc);

}  // namespace unbale
