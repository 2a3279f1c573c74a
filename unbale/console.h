// Console text and keyboard answers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace unbale {

constexpr int kNoKey = -1;         // standard input has ended: no further answers

// One key, read without echo after the type-ahead is cleared; kNoKey at the end of input.
int read_key();
void install_break_handler();
// The console text of bytes in the IBM PC character set, as UTF-8.
std::string cp437_to_utf8(std::span<const uint8_t> data);

}  // namespace unbale
