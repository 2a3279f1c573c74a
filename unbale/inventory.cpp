// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The JSON inventory of archives.
#include "unbale/inventory.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/dos.h"
#include "unbale/console.h"
#include "unbale/messages.h"
#include "unbale/methods.h"

namespace unbale {

namespace {

using Json = nlohmann::ordered_json;

std::string hex(const uint8_t* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// The listing's method text without its padding.
std::string method_name(int method) {
  // The table pads its texts with spaces, so " Stored " gives first 1 and last 6, and substr(1, 6)
  // returns "Stored". The text must hold a character other than a space; the fallback entry for
  // unknown methods does too.
  std::string text = method_info(method).listing_text;
  const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// An ordered_json object keeps its keys in the order of insertion, so the order of these
// assignments is the order of the keys in the output.
Json member_object(const MemberRecord& m) {
  const MemberHeader& h = m.header;
  const std::string name = h.name;
  // Room for four digits and the terminating 0: a CRC of 0x1F becomes "001F". The digits are upper
  // case as in the listing, unlike those of hex().
  char crc[5];
  std::snprintf(crc, sizeof crc, "%04X", h.stored_crc);
  const std::string date = iso_date_time(h.file_date, h.file_time);
  Json j;
  j["name"] = cp437_name_to_utf8(name);
  // The bytes as the header holds them, beside the converted text of the name.
  j["name_hex"] = hex(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  j["offset"] = m.offset;
  j["method"] = m.method;
  j["method_name"] = method_name(m.method);
  j["packed_size"] = h.packed_size;
  j["original_size"] = h.unpacked_size;
  j["date"] = date.empty() ? Json(nullptr) : Json(date);
  j["crc"] = crc;
  j["verdict"] = verdict_text(m.verdict);
  j["extracted_as"] = cp437_name_to_utf8(m.file_name);
  return j;
}

}  // namespace

std::string iso_date_time(uint16_t date, uint16_t time) {
  if (date == 0) return {};
  char text[32];
  // The date 0x12EE gives year 1980 + 9, month 7, day 14; the time 0x6CB5 gives 13:37 and 21 * 2 =
  // 42 seconds. The fields are not checked, so a month of 0 or 15 is printed as it stands.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", 1980 + (date >> 9), (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

std::string file_sha256(const std::string& path) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  dos::Handle h;
  // The context is tested first, so a failed allocation returns before a file is open.
  if (context == nullptr || dos::open(path, dos::kRead, h) != dos::kOk) return {};
  bool ok = EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  // One static buffer keeps 64 KiB off the stack, but calls must not overlap.
  static uint8_t buffer[1 << 16];
  for (std::size_t got = 0; ok;) {
    // A read error clears ok, while 0 bytes without an error mark the end of the file; a digest of
    // only part of a file is thus never returned.
    if (dos::read(h, buffer, got) != dos::kOk) ok = false;
    if (!ok || got == 0) break;
    ok = EVP_DigestUpdate(context.get(), buffer, got) == 1;
  }
  dos::close(h);
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &size) != 1) return {};
  return hex(digest, size);
}

std::string inventory_line(const ArchiveRecord& record, const std::vector<MemberRecord>& members) {
  Json j;
  j["path"] = record.path;
  j["size"] = record.size;
  const std::string sha = record.opened ? file_sha256(record.path) : std::string();
  j["sha256"] = sha.empty() ? Json(nullptr) : Json(sha);
  j["bytes_before"] = record.bytes_before;
  j["end_mark"] = record.bytes_after.has_value();
  // Null means that no end mark was found, whereas 0 says that nothing follows it.
  j["bytes_after"] = record.bytes_after ? Json(*record.bytes_after) : Json(nullptr);
  j["comment"] = record.comment ? Json(cp437_name_to_utf8(*record.comment)) : Json(nullptr);
  Json errors = Json::array();
  for (const std::string& e : record.errors) errors.push_back(e);
  j["errors"] = errors;
  Json list = Json::array();
  for (const MemberRecord& m : members) list.push_back(member_object(m));
  j["members"] = list;
  // A path that is not UTF-8 (a Linux name may hold any bytes) shows its odd bytes as U+FFFD.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void write_inventory_line(const ArchiveRecord& record, const std::vector<MemberRecord>& members) {
  const std::string line = inventory_line(record, members) + "\n";
  std::size_t put = 0;
  dos::write(kConsoleHandle, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()), put);
  // The count decides, not the result of write: put starts at 0, so a short write ends the program
  // as well.
  if (put < line.size()) standard_output_failed();
}

}  // namespace unbale
