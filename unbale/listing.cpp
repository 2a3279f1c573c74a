// The listing of option V: fixed columns per member, column heads before an archive's
// first line, totals after its end mark.
#include "unbale/listing.h"

#include <cstring>
#include <string>
#include <utility>

#include "unbale/messages.h"

namespace unbale {

bool list_header_shown = false;
uint16_t listed_count = 0;
uint32_t total_unpacked = 0;
uint32_t total_packed = 0;

namespace {

std::string line;  // the line being built; written in one piece

void append_size(uint32_t v) {
  line += ' ';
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
void append_ratio(uint32_t unpacked, uint32_t packed) {
  int64_t value = 0;
  if (unpacked != 0) value = 100 - int64_t(packed) * 100 / int64_t(unpacked);
  if (value > 99) value = 99;
  if (value < 0) value = 0;
  line += value >= 10 ? char('0' + value / 10) : ' ';
  line += char('0' + value % 10);
  line += '%';
}

void append_two_digits(unsigned v) {
  line += char('0' + (v / 10) % 10);
  line += char('0' + v % 10);
}

const char* method_text(int method) {
  switch (method) {
    case 1:
    case 2: return " Stored ";
    case 3: return " Packed ";
    case 4: return "Squeezed";
    case 5:
    case 6: return "crunched";
    case 8: return "Crunched";
    case 9: return "Squashed";
    default: return "Unknown ";
  }
}

// The first name_length bytes of the line are a member's name.
void write_line(std::size_t name_length = 0) {
  write_message(std::string_view(line).substr(0, name_length), true);
  write_message(std::string_view(line).substr(name_length));
  new_line();
  line.clear();
}

void write_heads() {
  list_header_shown = true;
  new_line();
  line = "Filename\tLength\t Method     Size   Ratio    Date      Time    ";
  line += show_maker ? "Made By" : "CRC";
  write_line();
  line = "--------        ------   ------    ------  -----    ----      ----    ";
  line += show_maker ? "-------" : "---";
  write_line();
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

void write_size(uint32_t value) {
  std::string kept = std::exchange(line, {});
  append_size(value);
  write_message(line);
  line = std::move(kept);
}

void write_ratio(uint32_t unpacked, uint32_t packed) {
  std::string kept = std::exchange(line, {});
  append_ratio(unpacked, packed);
  write_message(line);
  line = std::move(kept);
}

void list_member() {
  const MemberHeader& m = member_header;
  if (!list_header_shown) write_heads();
  ++listed_count;
  const std::size_t name_length = strnlen(m.name, sizeof m.name);
  line = std::string(m.name, name_length);
  line.resize(13, ' ');
  append_size(m.unpacked_size);
  total_unpacked += m.unpacked_size;
  line += method_text(m.method);
  append_size(m.packed_size);
  total_packed += m.packed_size;
  line += ' ';
  append_ratio(m.unpacked_size, m.packed_size);
  line += ' ';
  line += "  ";
  append_two_digits((m.file_date >> 5) & 0x0F);
  line += '-';
  append_two_digits(m.file_date & 0x1F);
  line += '-';
  append_two_digits(((m.file_date >> 9) + 80) % 100);
  line += "  ";
  append_two_digits(m.file_time >> 11);
  line += ':';
  append_two_digits((m.file_time >> 5) & 0x3F);
  line += ':';
  append_two_digits((m.file_time & 0x1F) * 2);
  line += "  ";
  if (show_maker) {
    line += maker_label(m);
  } else {
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) line += hex[(m.stored_crc >> shift) & 0x0F];
  }
  write_line(name_length);
}

void list_totals() {
  line = "----            ------             ------  -----";
  write_line();
  const unsigned count = listed_count % 10000u;
  for (unsigned place = 1000; place >= 1; place /= 10) line += char('0' + (count / place) % 10);
  line += "         ";
  append_size(total_unpacked);
  line += "        ";
  append_size(total_packed);
  line += ' ';
  append_ratio(total_unpacked, total_packed);
  write_line();
}

}  // namespace unbale
