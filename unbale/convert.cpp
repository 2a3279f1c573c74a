// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The conversion output: each archive's members into a new archive written by libarchive,
// through a temporary file that takes its name only when the archive is complete.
#include "unbale/convert.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/file_replace.h"
#include "platform/quiet_thread.h"
#include "unbale/console.h"
#include "unbale/exit_codes.h"
#include "unbale/messages.h"

namespace unbale {

namespace {

// pax keeps names of any length and in UTF-8; the restricted form writes its extended
// header only for members that need one, so plain names stay plain ustar.
// 7z packs with LZMA at its fastest level: an encoder of a higher level sets up tables of
// tens of megabytes for every archive, and on large members runs ten times slower for a
// few percent of size. gzip's header is written without the time of the run, so that one
// archive converts to the same bytes every time.
constexpr ConversionFormat kFormats[] = {
    {"tar", archive_write_set_format_pax_restricted, nullptr, true, nullptr},
    {"tar.gz", archive_write_set_format_pax_restricted, archive_write_add_filter_gzip, true, "gzip:!timestamp"},
    {"tar.xz", archive_write_set_format_pax_restricted, archive_write_add_filter_xz, true, nullptr},
    {"tar.zst", archive_write_set_format_pax_restricted, archive_write_add_filter_zstd, true, nullptr},
    {"zip", archive_write_set_format_zip, nullptr, false, nullptr},
    {"7z", archive_write_set_format_7zip, nullptr, false, "7zip:compression-level=1"},
};

constexpr const char* kFormatList = "tar, tar.gz, tar.xz, tar.zst, zip or 7z";
constexpr const char* kDamagedSuffix = ".damaged";
constexpr std::size_t kWriteChunk = 1 << 20;
constexpr int kBlockBytes = 64 << 10;

// The temporary file of the archive being written, for the signal handler.
char pending_temporary[4096];
volatile std::sig_atomic_t temporary_pending = 0;

void hold_temporary(const std::string& path) {
  if (path.size() >= sizeof pending_temporary) return;
  std::memcpy(pending_temporary, path.c_str(), path.size() + 1);
  temporary_pending = 1;
}

void release_temporary() { temporary_pending = 0; }

// libarchive takes a name from its UTF-8 form into the locale's character set, and has
// none in the C locale: the writing runs in UTF-8, this thread only.
struct Utf8Locale {
  locale_t before = utf8() != locale_t(0) ? ::uselocale(utf8()) : locale_t(0);
  Utf8Locale() = default;
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;
  ~Utf8Locale() {
    if (before != locale_t(0)) ::uselocale(before);
  }
  static locale_t utf8() {
    static const locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return made;
  }
};

// Null when there is no memory for it.
struct archive* new_writer(const ConversionFormat& format) {
  struct archive* a = archive_write_new();
  if (a == nullptr) return nullptr;
  format.set_format(a);
  if (format.add_filter != nullptr) format.add_filter(a);
  if (format.options != nullptr) archive_write_set_options(a, format.options);
  // Writes of 64 KiB rather than the tape blocks of 10 KiB; the last block is cut at the
  // archive's end.
  archive_write_set_bytes_per_block(a, kBlockBytes);
  archive_write_set_bytes_in_last_block(a, 1);
  return a;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool disk_full(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }

// What went wrong with the output, if anything.
struct WriteFailure {
  bool failed = false;
  int err = 0;
  std::string text;

  void take(struct archive* a) {
    if (failed) return;
    failed = true;
    err = archive_errno(a);
    const char* s = archive_error_string(a);
    text = s != nullptr ? s : std::strerror(err);
  }
};

bool write_member(struct archive* a, const std::string& name, std::span<const uint8_t> data, int64_t modified) {
  const Utf8Locale in_utf8;
  struct archive_entry* entry = archive_entry_new();
  if (entry == nullptr) return false;
  archive_entry_update_pathname_utf8(entry, name.c_str());
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, la_int64_t(data.size()));
  archive_entry_set_mtime(entry, time_t(modified), 0);
  const int written = archive_write_header(a, entry);
  archive_entry_free(entry);
  if (written != ARCHIVE_OK && written != ARCHIVE_WARN) return false;
  for (std::size_t done = 0; done < data.size();) {
    const la_ssize_t n = archive_write_data(a, data.data() + done, std::min(data.size() - done, kWriteChunk));
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return archive_write_finish_entry(a) == ARCHIVE_OK;
}

// The members go into the output on a thread of their own while the archive's reader
// decodes and checks the next one, so that the writing (libarchive's blocks, the
// compression, the kernel's copy into the file) overlaps the reading and the CRC. The
// reader hands a member over only once the one before it is written: so at most two
// members are held, the members go in in their order, and the reader learns of a failed
// write at the next member, just as when it writes them itself.
struct MemberWriter {
  struct archive* out;
  bool own_thread;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint8_t> bytes;  // the member handed over, while pending
  std::string name;
  int64_t modified = 0;
  bool pending = false;
  bool stopping = false;
  WriteFailure failure;
  std::thread thread;

  MemberWriter(struct archive* a, bool threaded) : out(a), own_thread(threaded) {
    if (!own_thread) return;
    try {
      thread = platform::quiet_thread([this] { run(); });
    } catch (const std::system_error&) {  // no thread to be had: the reader writes
      own_thread = false;
    }
  }
  MemberWriter(const MemberWriter&) = delete;
  MemberWriter& operator=(const MemberWriter&) = delete;
  ~MemberWriter() { finish(); }

  void run() {
    std::unique_lock held(lock);
    for (;;) {
      changed.wait(held, [this] { return pending || stopping; });
      if (!pending) return;
      held.unlock();
      const bool written = write_member(out, name, bytes, modified);
      held.lock();
      if (!written) failure.take(out);
      pending = false;
      changed.notify_all();
    }
  }

  // Waits until the member handed over last is written; false when a write has failed.
  bool all_written() {
    std::unique_lock held(lock);
    changed.wait(held, [this] { return !pending; });
    return !failure.failed;
  }

  // When memory is short: the buffer of the member written last is given up.
  void give_back_room() {
    all_written();
    const std::lock_guard held(lock);
    std::vector<uint8_t>().swap(bytes);
  }

  // Takes the member's bytes, leaving the reader the buffer of the one written before.
  void hand_over(std::string member_name, std::vector<uint8_t>& data, int64_t member_modified) {
    if (!own_thread) {
      if (!write_member(out, member_name, data, member_modified)) failure.take(out);
      return;
    }
    {
      const std::lock_guard held(lock);
      name = std::move(member_name);
      bytes.swap(data);
      modified = member_modified;
      pending = true;
    }
    changed.notify_all();
  }

  // Ends the thread once the member handed over last is written.
  void finish() {
    if (!thread.joinable()) return;
    {
      const std::lock_guard held(lock);
      stopping = true;
    }
    changed.notify_all();
    thread.join();
  }
};

void announce(const FoundArchive& found, const std::string& output_path) {
  write_message("Converting: ");
  write_message(found.path, true);
  write_message(" to ");
  write_message(output_path, true);
  new_line();
}

// An archive whose output cannot be made: it is not read at all.
ArchiveRecord refused(const FoundArchive& found, const std::string& output_path, const std::string& reason) {
  report("Can't create: ", output_path + " - " + reason);
  ArchiveRecord record;
  record.path = found.path;
  record.errors.push_back("Can't create: " + output_path);
  record.exit_code = kExitMemberError;
  return record;
}

}  // namespace

void abandon_conversion_now() {
  if (temporary_pending) ::unlink(pending_temporary);
}

void begin_conversion(Conversion& conversion, const std::string& format_name, const std::string& folder) {
  for (const ConversionFormat& f : kFormats)
    if (format_name == f.name) conversion.format = &f;
  if (conversion.format == nullptr)
    fatal_error(kExitMemberError, "Unknown format for --convert: ", format_name + " (the formats: " + kFormatList + ")");
  conversion.to_standard_output = folder == "-";
  if (conversion.to_standard_output) {
    if (!conversion.format->streams)
      fatal_error(kExitMemberError, "A conversion to standard output is a tar stream: ", format_name + " needs a folder");
    conversion.stream = new_writer(*conversion.format);
    if (conversion.stream == nullptr) fatal_error(kExitNoMemory, "Insufficent Memory");
    archive_write_open_fd(conversion.stream, 1);
    return;
  }
  conversion.folder = folder;
  if (!folder.empty() && !folder.ends_with('/')) conversion.folder += '/';
}

std::string conversion_output_path(const Conversion& conversion, const std::string& archive_path) {
  const std::size_t slash = archive_path.rfind('/');
  std::string base = slash == std::string::npos ? archive_path : archive_path.substr(slash + 1);
  const std::size_t point = base.rfind('.');
  if (point != std::string::npos && point > 0) base.resize(point);
  return conversion.folder + base + "." + conversion.format->name;
}

ArchiveRecord convert_archive(Conversion& conversion, const FoundArchive& found, const std::function<void()>& member_done) {
  std::string output_path = "<standard output>";
  files::Replacement replacement;
  struct archive* out = conversion.stream;
  if (!conversion.to_standard_output) {
    output_path = conversion_output_path(conversion, found.path);
    // An archive named like its own output (GAMES.tar converted to tar) would be replaced
    // by its conversion.
    if (same_file(output_path, found.path)) return refused(found, output_path, "it is the archive being converted");
    // Before the temporary file is made: a message that cannot be written ends the run.
    announce(found, output_path);
    // A signal between the making of the temporary file and its note would leave it.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    const int begun = files::begin_replacement(output_path, replacement);
    if (begun == 0) hold_temporary(replacement.temp);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (begun != 0) return refused(found, output_path, files::replacement_error(begun));
    out = new_writer(*conversion.format);
    if (out == nullptr) {
      files::abandon_replacement(replacement);
      release_temporary();
      fatal_error(kExitNoMemory, "Insufficent Memory");
    }
    archive_write_open_fd(out, replacement.fd);
  } else {
    announce(found, output_path);
  }

  // An error that ends the run leaves no output behind.
  struct Abandon {
    Conversion& conversion;
    files::Replacement& replacement;
    struct archive* out;
    bool armed = true;
    ~Abandon() {
      if (!armed || conversion.to_standard_output) return;
      archive_write_free(out);
      files::abandon_replacement(replacement);
      release_temporary();
    }
  } abandon{conversion, replacement, out};
  // Ended before the output is abandoned: its thread writes no more.
  MemberWriter writer(out, found.size >= conversion.threaded_from);
  ArchiveRecord record = read_archive(found.path, found.size, true, [&](const MemberRecord& m, std::vector<uint8_t>& data) {
    member_done();
    // A member that was not decoded at all has nothing to go in.
    if (!writer.all_written() || m.verdict == Verdict::invalid_tree || m.verdict == Verdict::unknown_method) return;
    std::string name = cp437_name_to_utf8(m.file_name);
    if (m.verdict != Verdict::ok) {
      name += kDamagedSuffix;
      report("Damaged member kept as: ", name);
    }
    const DosMoment moment = extraction_moment(m.header);
    writer.hand_over(std::move(name), data, dos::unix_time(moment.date, moment.time));
  }, [&] { writer.give_back_room(); });
  writer.finish();
  WriteFailure& failure = writer.failure;

  abandon.armed = false;
  if (!conversion.to_standard_output) {
    if (!failure.failed) {
      const Utf8Locale in_utf8;  // the 7z format writes its names at the end
      if (archive_write_close(out) != ARCHIVE_OK) failure.take(out);
    }
    archive_write_free(out);
    // An archive that lacks a member for want of memory is not converted at all.
    if (failure.failed || !record.opened || record.exit_code == kExitNoMemory) {
      files::abandon_replacement(replacement);
    } else if (const int finished = files::finish_replacement(replacement); finished != 0) {
      report("Can't create: ", output_path + " - " + files::replacement_error(finished));
      record.exit_code = std::max(record.exit_code, kExitMemberError);
    }
    release_temporary();
  }
  if (failure.failed) {
    if (conversion.to_standard_output) standard_output_failed();
    if (disk_full(failure.err)) fatal_error(kExitWriteFailed, "Disk full file: ", output_path);
    report("Can't create: ", output_path + " - " + failure.text);
    record.exit_code = std::max(record.exit_code, kExitMemberError);
  }
  return record;
}

int end_conversion(Conversion& conversion) {
  if (conversion.stream == nullptr) return kExitOk;
  const Utf8Locale in_utf8;
  const bool closed = archive_write_close(conversion.stream) == ARCHIVE_OK;
  archive_write_free(conversion.stream);
  conversion.stream = nullptr;
  if (!closed) standard_output_failed();
  return kExitOk;
}

}  // namespace unbale
