// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The listing of option V: fixed columns per member, column heads before an archive's
// first line, totals after its end mark.
#include "unbale/listing.h"

#include <cstring>
#include <string>

#include "unbale/io.h"
#include "unbale/messages.h"
#include "unbale/methods.h"

namespace unbale {

Listing listing;

namespace {

// A size field holds 8 digits; a figure that needs more is written in full, and only its
// line grows, rather than shown as its last digits.
void append_size(std::string& line, uint32_t v) {
  line += ' ';
  if (v >= 100000000u) {
    line += std::to_string(v);
    line += "  ";
    return;
  }
  bool digits = false;
  for (uint32_t place = 10000000; place >= 10; place /= 10) {
    const uint32_t digit = (v / place) % 10;
    if (digit != 0) digits = true;
    line += digits ? char('0' + digit) : ' ';
  }
  line += char('0' + v % 10);
  line += "  ";
}

// The field has two digit places. A ratio of 100 (packed below 1 % of the unpacked size)
// shows as 99%, a member that grew (negative ratio) as 0%; the product is taken in 64 bits
// so that large members give their true ratio.
void append_ratio(std::string& line, uint32_t unpacked, uint32_t packed) {
  int64_t value = 0;
  if (unpacked != 0) value = 100 - int64_t(packed) * 100 / int64_t(unpacked);
  if (value > 99) value = 99;
  if (value < 0) value = 0;
  line += value >= 10 ? char('0' + value / 10) : ' ';
  line += char('0' + value % 10);
  line += '%';
}

void append_two_digits(std::string& line, unsigned v) {
  line += char('0' + (v / 10) % 10);
  line += char('0' + v % 10);
}

// Lines are built whole and written in one piece; the first name_length bytes of a line
// are a member's name.
void write_line(std::string& line, std::size_t name_length = 0) {
  write_message(std::string_view(line).substr(0, name_length), true);
  write_message(std::string_view(line).substr(name_length));
  new_line();
  line.clear();
}

void write_heads() {
  listing.list_header_shown = true;
  new_line();
  std::string line = "Filename\tLength\t Method     Size   Ratio    Date      Time    ";
  line += options.show_maker ? "Made By" : "CRC";
  write_line(line);
  line = "--------        ------   ------    ------  -----    ----      ----    ";
  line += options.show_maker ? "-------" : "---";
  write_line(line);
}

}  // namespace

// The archiver generation that wrote a member, from the first non-zero byte that it left
// behind the name's terminating 0.
std::string_view maker_label(const MemberHeader& member) {
  if (member.method == 5 || member.method == 6 || member.method == 7) return "MOJ ARC";
  const std::size_t end = strnlen(member.name, sizeof member.name);
  for (std::size_t i = end + 1; i < sizeof member.name; ++i) {
    switch (member.name[i]) {
      case 0: continue;
      case '@': return "ZR-1";
      case '#': return "ZR-2";
      case '$': return "ZR-3";
      case '%': return "ZR-4";
      case '^': return "ZR-5";
      case '&':
      case '(':
      case ')':
      case '*':
      case '+':
      case '_':
      case '|': return "ZR >5";
      case '!': return "YQ+";
      default: return "MOJ ARC";
    }
  }
  return member.method == 9 ? "ZR >=3" : "???";
}

void list_member() {
  const MemberHeader& m = archive.member_header;
  if (!listing.list_header_shown) write_heads();
  ++listing.listed_count;
  const std::size_t name_length = strnlen(m.name, sizeof m.name);
  std::string line(m.name, name_length);
  line.resize(13, ' ');
  append_size(line, m.unpacked_size);
  listing.total_unpacked += m.unpacked_size;
  line += method_info(m.method).listing_text;
  append_size(line, m.packed_size);
  listing.total_packed += m.packed_size;
  line += ' ';
  append_ratio(line, m.unpacked_size, m.packed_size);
  line += ' ';
  line += "  ";
  append_two_digits(line, (m.file_date >> 5) & 0x0F);
  line += '-';
  append_two_digits(line, m.file_date & 0x1F);
  line += '-';
  append_two_digits(line, ((m.file_date >> 9) + 80) % 100);
  line += "  ";
  append_two_digits(line, m.file_time >> 11);
  line += ':';
  append_two_digits(line, (m.file_time >> 5) & 0x3F);
  line += ':';
  append_two_digits(line, (m.file_time & 0x1F) * 2);
  line += "  ";
  if (options.show_maker) {
    line += maker_label(m);
  } else {
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) line += hex[(m.stored_crc >> shift) & 0x0F];
  }
  write_line(line, name_length);
}

void list_totals() {
  std::string line = "----            ------             ------  -----";
  write_line(line);
  // The count has 4 digits, with leading zeros; a larger one is written in full.
  const uint32_t count = listing.listed_count;
  if (count >= 10000u) {
    line += std::to_string(count);
  } else {
    for (unsigned place = 1000; place >= 1; place /= 10) line += char('0' + (count / place) % 10);
  }
  line += "         ";
  append_size(line, listing.total_unpacked);
  line += "        ";
  append_size(line, listing.total_packed);
  line += ' ';
  append_ratio(line, listing.total_unpacked, listing.total_packed);
  write_line(line);
}

}  // namespace unbale
