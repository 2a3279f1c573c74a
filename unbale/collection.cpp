// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The run over a collection of archives for --convert and --json.
#include "unbale/collection.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/progress_bar.h"
#include "unbale/archive_search.h"
#include "unbale/console.h"
#include "unbale/convert.h"
#include "unbale/exit_codes.h"
#include "unbale/inventory.h"
#include "unbale/io.h"
#include "unbale/messages.h"
#include "unbale/methods.h"
#include "unbale/safe_names.h"

namespace unbale {

namespace {

// Messages that a report of the member also writes, for the archive's list of errors.
std::string member_error(const std::string& name, Verdict verdict) {
  switch (verdict) {
    case Verdict::crc:
    case Verdict::length:
      return name + " fails CRC check.";
    case Verdict::invalid_tree:
      return name + " has an invalid decode tree.";
    case Verdict::unknown_method:
      return "Unknown compression method for: " + name;
    case Verdict::ok:
      break;
  }
  return {};
}

// The reader's way to have memory held for its sink given back (room_maker of
// read_archive), while an archive is read.
const std::function<void()>* room_maker = nullptr;

// Makes room in the held bytes by grow; when there is no memory for it, once more after
// the memory held for the sink is given back. False when there is still none.
template <class Grow>
bool made_room(Grow grow) {
  try {
    grow();
    return true;
  } catch (const std::bad_alloc&) {
  }
  if (room_maker == nullptr || !*room_maker) return false;
  (*room_maker)();
  try {
    grow();
    return true;
  } catch (const std::bad_alloc&) {
  }
  return false;
}

// Room for n of a member's bytes, of which those held now may be lost. Large room is
// asked for in huge pages where the system gives them on request: a page of 2 MiB is one
// fault where pages of 4 KiB are 512, and the copies into it miss the TLB less.
void reserve_held(std::vector<uint8_t>& bytes, std::size_t n) {
  if (bytes.capacity() >= n) return;
  bytes.clear();
  bytes.reserve(n);
  constexpr uintptr_t kHugePage = 2u << 20;
  const uintptr_t from = (uintptr_t(bytes.data()) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t to = (uintptr_t(bytes.data()) + bytes.capacity()) & ~(kHugePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// The pieces a stored member is read in, each checked while it is still in the cache.
constexpr std::size_t kStoredPiece = 256 << 10;

// A stored member whose bytes are kept, whose data the file holds whole, without a
// password: its bytes go from the file straight into the held buffer, not through the
// input buffer and the output block, and are checked there. The bytes, the check and its
// messages are those of the member's decoding: the output ends at the header's length.
// With the plain decoders, the straightforward way, stored members are decoded too.
bool keeps_stored_directly(const MemberHeader& m, uint64_t archive_size) {
  return (m.method == 1 || m.method == 2) && !options.password_given && !options.plain_decoders &&
         archive.archive_pos <= archive_size;
}

// The held buffer is the one of a member written before: its bytes are replaced in
// place, and only room beyond them is cleared first.
MemberDecoded keep_stored_member(std::vector<uint8_t>& bytes) {
  const MemberHeader& m = archive.member_header;
  const uint32_t wanted = std::min(m.packed_size, m.unpacked_size);
  if (!made_room([&] {
        reserve_held(bytes, wanted);
        bytes.resize(wanted);
      })) {
    bytes.clear();
    fatal_error(kExitNoMemory, "Insufficent memory for member: ", m.name);
  }
  const uint32_t buffered = uint32_t(std::clamp<int64_t>(archive.input_left, 0, m.packed_size));
  uint32_t got = std::min(buffered, wanted);
  if (got != 0) std::memcpy(bytes.data(), archive.input_buffer + archive.input_pos, got);
  MemberDecoded result;
  result.crc = crc16_update(bytes.data(), got, 0);
  while (got < wanted) {
    std::size_t n = 0;
    const std::span<uint8_t> piece(bytes.data() + got, std::min<std::size_t>(wanted - got, kStoredPiece));
    if (dos::read(archive.archive_handle, piece, n) != dos::kOk || n == 0) break;
    result.crc = crc16_update(piece.data(), n, result.crc);
    got += uint32_t(n);
  }
  bytes.resize(got);
  result.length = got;
  skip_input(m.packed_size);
  archive.packed_left = 0;
  report_check(result);
  return result;
}

}  // namespace

// The output of a member whose bytes are kept: it is held whole until its check has
// spoken; one larger than the memory ends the archive's conversion.
void keep_member_bytes(MemberOutput& out, std::span<const uint8_t> block) {
  if (!made_room([&] { out.memory->insert(out.memory->end(), block.begin(), block.end()); })) {
    out.write = write_nothing;
    fatal_error(kExitNoMemory, "Insufficent memory for member: ", out.path);
  }
}

std::string_view verdict_text(Verdict verdict) {
  switch (verdict) {
    case Verdict::ok: return "ok";
    case Verdict::crc: return "crc";
    case Verdict::length: return "length";
    case Verdict::invalid_tree: return "invalid tree";
    case Verdict::unknown_method: return "unknown method";
  }
  return {};
}

ArchiveRecord read_archive(const std::string& path, uint64_t size, bool keep_bytes, const MemberSink& sink,
                           const std::function<void()>& make_room) {
  struct RoomMaker {
    explicit RoomMaker(const std::function<void()>& f) { room_maker = &f; }
    ~RoomMaker() { room_maker = nullptr; }
  } room(make_room);
  ArchiveRecord record;
  record.path = path;
  record.size = size;
  archive.archive_path = path;
  tally.error_count = 0;
  const int saved_mode = options.output_mode;
  options.output_mode = kConvert;
  std::vector<uint8_t> bytes;
  MemberRecord current;
  bool decoding = false;
  if (dos::open(path, dos::kRead, archive.archive_handle) != dos::kOk || dos::is_device(archive.archive_handle)) {
    if (archive.archive_handle >= 0) dos::close(archive.archive_handle);
    archive.archive_handle = -1;
    report("Can't open archive: ", path);
    record.errors.push_back("Can't open archive: " + path);
    record.exit_code = kExitArchiveUnopened;
    options.output_mode = saved_mode;
    return record;
  }
  record.opened = true;
  try {
    record.comment = read_comment(uint32_t(std::min<uint64_t>(size, UINT32_MAX)));
    bool first = true;
    for (;;) {
      const int errors_before = tally.error_count;
      const bool member_read = read_header();
      if (first) record.bytes_before = archive.header_pos;
      first = false;
      if (!member_read) {
        if (tally.error_count > errors_before)
          record.errors.push_back(path + " - error in archive.");
        else
          record.bytes_after = size > archive.archive_pos ? size - archive.archive_pos : 0;
        break;
      }
      const MemberHeader& m = archive.member_header;
      current = MemberRecord{};
      current.header = m;
      current.offset = archive.header_pos;
      current.method = archive.archive_pos - archive.header_pos == 25 ? 1 : m.method;
      current.file_name = safe_member_name(m.name);
      archive.archive_pos += m.packed_size;
      const bool stored_directly = keep_bytes && keeps_stored_directly(m, size);
      if (!stored_directly) bytes.clear();
      if (method_info(m.method).decode == nullptr) {
        report("Unknown compression method for: ", m.name);
        ++tally.error_count;
        current.verdict = Verdict::unknown_method;
        skip_member();
      } else {
        try {
          if (keep_bytes && !stored_directly) reserve_held(bytes, std::min<uint32_t>(m.unpacked_size, 1u << 26));
        } catch (const std::bad_alloc&) {  // the room is then made as the bytes come
        }
        // The member's bytes go through the check alone, or are kept besides.
        target.output = MemberOutput{};
        target.output.write = keep_bytes ? keep_member_bytes : write_nothing;
        target.output.memory = &bytes;
        target.output.path = m.name;
        decoding = true;
        const MemberDecoded decoded = stored_directly ? keep_stored_member(bytes) : decode_member();
        if (decoded.verdict == Decoded::abandoned)
          current.verdict = Verdict::invalid_tree;
        else if (decoded.crc != m.stored_crc)
          current.verdict = Verdict::crc;
        else if (decoded.length != m.unpacked_size)
          current.verdict = Verdict::length;
        decoding = false;
      }
      if (current.verdict != Verdict::ok) record.errors.push_back(member_error(cp437_name_to_utf8(m.name), current.verdict));
      sink(current, bytes);
    }
  } catch (const ProgramEnd& end) {
    // Only what the archive's own bytes cause ends the archive alone; anything else (a
    // standard output that cannot be written) ends the run.
    if (end.exit_code != kExitArchiveEnded && end.exit_code != kExitTableOverflow && end.exit_code != kExitNoMemory) {
      dos::close(archive.archive_handle);
      archive.archive_handle = -1;
      options.output_mode = saved_mode;
      throw;
    }
    // A member cut short by the error keeps what was decoded of it, as a damaged one;
    // one that did not fit into memory has nothing whole to keep.
    if (decoding && end.exit_code != kExitNoMemory) {
      current.verdict = Verdict::crc;
      record.errors.push_back(member_error(cp437_name_to_utf8(current.header.name), current.verdict));
      sink(current, bytes);
    }
    record.errors.push_back(end.message);
    record.exit_code = end.exit_code;
  }
  dos::close(archive.archive_handle);
  archive.archive_handle = -1;
  if (record.exit_code == kExitOk && tally.error_count > 0) record.exit_code = kExitMemberError;
  options.output_mode = saved_mode;
  return record;
}

std::vector<FoundArchive> find_archives(const std::string& name) {
  const std::string pattern = archive_pattern(name);
  std::vector<FoundArchive> found;
  dos::FindData entry;
  for (int code = find_first_archive(pattern, entry); code == dos::kOk; code = find_next_archive(pattern, entry))
    found.push_back({entry.directory + entry.name, entry.size});
  return found;
}

std::string collection_figures(std::size_t archives_done, std::size_t archives, long members, int64_t done,
                               int64_t total, double seconds) {
  char figures[160];
  std::snprintf(figures, sizeof figures, "  %zu/%zu archives  %ld members  %.1f/%.1f MB  %7s left", archives_done,
                archives, members, double(done) / 1e6, double(total) / 1e6,
                progress::time_left(done, total, seconds).c_str());
  return figures;
}

namespace {

constexpr const char* kConvertUsage =
    "Usage:  unbale --convert FORMAT archive... [outdir/ | -]\n"
    "        unbale --json archive...";

// The last of several operands is the output folder when it is "-", ends in "/" or
// names a directory; a lone operand is always an archive.
bool output_folder_operand(const std::vector<std::string>& operands) {
  if (operands.size() < 2) return false;
  const std::string& last = operands.back();
  uint8_t attributes = 0;
  return last == "-" || last.ends_with('/') ||
         (dos::get_attributes(last, attributes) == dos::kOk && (attributes & dos::kDirectory));
}

}  // namespace

int collection_command(const std::vector<std::string>& args, std::size_t current, const char* banner) {
  const bool json = args[current] == "--json";
  std::vector<std::string> operands(args.begin() + std::ptrdiff_t(current) + 1, args.end());
  std::string format_name, output_folder;
  if (!json && !operands.empty()) {
    format_name = operands.front();
    operands.erase(operands.begin());
  }
  if (!json && output_folder_operand(operands)) {
    output_folder = operands.back();
    operands.pop_back();
  }
  const bool to_standard_output = output_folder == "-";
  // Standard output carries the data: the messages take the standard error output.
  if ((json || to_standard_output) && options.message_output == kConsoleHandle) options.message_output = 2;
  write_message(banner);
  if (operands.empty()) fatal_error(kExitMemberError, kConvertUsage);
  if (!allocate_output_block()) fatal_error(kExitNoMemory, "Insufficent Memory");

  Conversion conversion;
  if (!json) begin_conversion(conversion, format_name, output_folder);

  std::vector<FoundArchive> archives;
  int exit_code = kExitOk;
  for (const std::string& name : operands) {
    std::vector<FoundArchive> found = find_archives(name);
    if (found.empty()) {
      report("Can't find: ", archive_pattern(name));
      exit_code = std::max(exit_code, kExitNoArchive);
    }
    archives.insert(archives.end(), found.begin(), found.end());
  }
  uint64_t total_bytes = 0;
  for (const FoundArchive& a : archives) total_bytes += a.size;
  std::size_t archives_done = 0;
  long members_done = 0;
  progress::ProgressBar bar(int64_t(total_bytes), [&](int64_t done, int64_t total, double seconds) {
    return collection_figures(archives_done, archives.size(), members_done, done, total, seconds);
  });
  uint64_t bytes_done = 0;
  auto member_done = [&] {
    ++members_done;
    bar.update(int64_t(bytes_done + std::min<uint64_t>(archive.archive_pos, total_bytes)));
  };
  for (const FoundArchive& a : archives) {
    ArchiveRecord record;
    if (json) {
      std::vector<MemberRecord> members;
      record = read_archive(a.path, a.size, false, [&](const MemberRecord& m, std::span<const uint8_t>) {
        members.push_back(m);
        member_done();
      });
      bar.clear();
      write_inventory_line(record, members);
    } else {
      record = convert_archive(conversion, a, member_done);
    }
    ++archives_done;
    bytes_done += a.size;
    exit_code = std::max(exit_code, record.exit_code);
  }
  if (!json) exit_code = std::max(exit_code, end_conversion(conversion));
  if (archives.empty()) exit_code = std::max(exit_code, kExitNoArchive);
  tally.member_found = true;
  return exit_code;
}

}  // namespace unbale
