// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
#include "platform/png.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/file_replace.h"
#include "platform/worker_pool.h"

namespace png {

std::string write_rgb(const std::string& path, int width, int height,
                      std::span<const uint8_t> rgb) {
  if (width <= 0 || height <= 0 || rgb.size() != std::size_t(width) * height * 3)
    return "wrong picture size";
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The picture goes to a temporary file that takes the name when it is complete: a
  // failed write leaves whatever had the name as it was.
  files::Replacement r;
  if (int code = files::begin_replacement(path, r); code != 0) return files::replacement_error(code);
  std::FILE* f = ::fdopen(::dup(r.fd), "wb");
  if (f == nullptr) {
    const int code = errno;
    files::abandon_replacement(r);
    return std::strerror(code);
  }
  const bool written = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr) != 0;
  std::string reason = written ? "" : image.message[0] ? image.message : "cannot write the file";
  png_image_free(&image);
  errno = 0;
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  const int flush_error = errno;
  const bool closed = std::fclose(f) == 0;
  if (written && !(flushed && closed)) reason = flush_error != 0 ? std::strerror(flush_error) : "cannot write the file";
  if (!reason.empty()) {
    files::abandon_replacement(r);
    return reason;
  }
  if (int code = files::finish_replacement(r); code != 0) return files::replacement_error(code);
  return {};
}

std::string read_rgb(const std::string& path, int& width, int& height,
                     std::vector<uint8_t>& rgb) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return image.message[0] ? image.message : "cannot read the file";
  image.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    std::string reason = image.message;
    png_image_free(&image);
    return reason;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return {};
}

// The rows of a 16-colour file make one zlib stream, cut into bands of rows. Each band is
// compressed on its own (no match reaches back into the band before) and, unless it is
// the last, ends on a byte boundary with an empty stored block (a sync flush), so that the
// bands' deflate data one after the other, between the zlib header and the Adler-32 of all
// the filtered rows, is the stream of the whole picture. Each band goes into an IDAT chunk
// of its own. The cut depends on the picture's size alone, so the file's bytes do not
// depend on the threads.
//
// Every row is filtered with Up (its bytes less those of the row above; the top row's
// less zeros) and compressed with run-length matches only (Z_RLE): the painter's
// pictures repeat the row above in long runs, and from about a million pixels up this
// gives files smaller by a tenth or more than no filter at the default level, made three
// to four times faster (smaller pictures, which take a few milliseconds either way, may
// come out a fifth larger).
namespace {

// The bands: about kBands of them, so that the last, which is compressed after all the
// others, takes little time, but of kLeastBandEntries at least, since each band starts its
// own code tables (at the least, about 1% of the file), and of kMostBandEntries at most,
// for the memory; every band is at least one row.
constexpr std::size_t kBands = 32;
constexpr std::size_t kLeastBandEntries = std::size_t(1) << 16;
constexpr std::size_t kMostBandEntries = std::size_t(1) << 19;
// A compressing worker for every few bands: handing a band over costs more than
// compressing a small one.
constexpr int kBandsPerThread = 4;
constexpr png_byte kFilterUp = 2;
constexpr int kLevel = 1;  // run-length matches are found alike at every level but 0
// CMF: deflate with a 32 KB window. FLG: no preset dictionary, the level mark of the
// fastest compression, and check bits that make CMF * 256 + FLG a multiple of 31.
constexpr png_byte kZlibHeader[2] = {0x78, 0x01};

// A band of rows on its way to the file. entries holds the row above its first (zeros
// above the top row), then its rows.
struct Band {
  int rows = 0;
  bool last = false;
  std::vector<uint8_t> entries;
  // Set by the compressing task, read once done is set.
  std::atomic<bool> done{false};
  bool refused = false;
  std::vector<uint8_t> deflated;  // its first deflated_bytes; kept at the largest size yet
  std::size_t deflated_bytes = 0;
  uLong adler = 0;
  std::size_t filtered_bytes = 0;
};

// Two entries a byte, the left one in the high half.
void pack_row(const uint8_t* entries, std::size_t width, uint8_t* packed) {
  const std::size_t pairs = width / 2;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Eight pairs at a time, each pair a 16-bit lane with the left entry in its low byte.
  const __m128i low_half = _mm_set1_epi16(0x0F);
  for (; i + 8 <= pairs; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 2 * i));
    const __m128i left = _mm_slli_epi16(_mm_and_si128(v, low_half), 4);
    const __m128i right = _mm_and_si128(_mm_srli_epi16(v, 8), low_half);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(packed + i), _mm_packus_epi16(_mm_or_si128(left, right), left));
  }
#endif
  for (; i < pairs; ++i)
    packed[i] = static_cast<uint8_t>((entries[2 * i] & 15) << 4 | (entries[2 * i + 1] & 15));
  if (width % 2) packed[pairs] = static_cast<uint8_t>((entries[2 * pairs] & 15) << 4);
}

// The Up filter: each byte less the one above it.
void filter_up(const uint8_t* row, const uint8_t* above, std::size_t n, uint8_t* out) {
  std::size_t j = 0;
#if defined(__SSE2__)
  for (; j + 16 <= n; j += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_sub_epi8(a, b));
  }
#endif
  for (; j < n; ++j) out[j] = static_cast<uint8_t>(row[j] - above[j]);
}

// A thread's room for compressing bands: its deflate stream and scratch rows, kept from
// band to band and from file to file.
struct Compressor {
  z_stream z{};
  bool ready = false;
  std::vector<uint8_t> filtered, above, row;

  // False while zlib has no room for the stream; asked again at the next band.
  bool start() {
    if (!ready) ready = deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_RLE) == Z_OK;
    return ready;
  }
  Compressor() = default;
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  ~Compressor() {
    if (ready) deflateEnd(&z);
  }
};

// Filters and compresses band b of a picture width entries wide; false when zlib refused.
bool deflate_band(Band& b, std::size_t width, Compressor& c) {
  if (!c.start()) return false;
  const std::size_t packed = (width + 1) / 2, row_bytes = packed + 1;
  c.filtered.resize(row_bytes * b.rows);
  c.above.resize(packed);
  c.row.resize(packed);
  pack_row(b.entries.data(), width, c.above.data());
  for (int r = 0; r < b.rows; ++r) {
    pack_row(b.entries.data() + (r + 1) * width, width, c.row.data());
    uint8_t* out = c.filtered.data() + r * row_bytes;
    out[0] = kFilterUp;
    filter_up(c.row.data(), c.above.data(), packed, out + 1);
    c.above.swap(c.row);
  }
  b.filtered_bytes = c.filtered.size();
  b.adler = adler32_z(adler32_z(0, nullptr, 0), c.filtered.data(), c.filtered.size());
  if (deflateReset(&c.z) != Z_OK) return false;
  c.z.next_in = c.filtered.data();
  c.z.avail_in = static_cast<uInt>(c.filtered.size());
  // The room only grows: made afresh, it would be filled with zeros at every band.
  const std::size_t bound = deflateBound(&c.z, c.filtered.size()) + 16;
  if (b.deflated.size() < bound) b.deflated.resize(bound);
  std::size_t used = 0;
  for (;;) {
    c.z.next_out = b.deflated.data() + used;
    c.z.avail_out = static_cast<uInt>(b.deflated.size() - used);
    const int r = deflate(&c.z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
    used = b.deflated.size() - c.z.avail_out;
    // A sync flush is complete once all the input is taken and room is left over (a
    // call with nothing more to do reports Z_BUF_ERROR).
    if (r == Z_STREAM_END || (!b.last && (r == Z_OK || r == Z_BUF_ERROR) && c.z.avail_in == 0 && c.z.avail_out > 0))
      break;
    if (r != Z_OK && r != Z_BUF_ERROR) return false;
    b.deflated.resize(b.deflated.size() * 2);
  }
  b.deflated_bytes = used;
  return true;
}

}  // namespace

// libpng reports an error by jumping back to the setjmp of the call that failed. Each
// call is therefore made in a routine of its own that holds no object with a destructor,
// and the message is kept here for the caller.
struct PaletteRows::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Sink sink;
  int width = 0, rows_left = 0;
  bool failed = false;
  int sink_error = 0;
  char message[128] = "";

  int band_rows = 1;
  std::size_t most_waiting = 1;  // bands handed over and not yet written, at most
  std::unique_ptr<Band> filling;
  std::deque<std::unique_ptr<Band>> waiting;  // handed over, in the file's order
  std::vector<std::unique_ptr<Band>> spare;
  uLong adler = 1;  // of the filtered rows written so far
  bool first = true;  // no IDAT chunk written yet
  bool on_workers = false;  // false: the caller compresses the bands
};

namespace {

void on_error(png_structp png, png_const_charp message) {
  auto* s = static_cast<PaletteRows::State*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* s = static_cast<PaletteRows::State*>(png_get_io_ptr(png));
  if (int code = s->sink(std::span<const uint8_t>(data, length))) {
    s->sink_error = code;
    png_error(png, "cannot write the file");
  }
}

void on_flush(png_structp) {}

bool write_header(PaletteRows::State* s, png_uint_32 width, png_uint_32 height,
                  const png_color* colours) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_write_fn(s->png, s, on_write, on_flush);
  png_set_IHDR(s->png, s->info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(s->png, s->info, colours, 16);
  png_write_info(s->png, s->info);
  return true;
}

// One IDAT chunk: head, then the band's deflate data, then tail.
bool write_idat(PaletteRows::State* s, std::span<const uint8_t> head, const Band* b,
                std::span<const uint8_t> tail) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  static constexpr png_byte kIdat[] = "IDAT";
  png_write_chunk_start(s->png, kIdat, static_cast<png_uint_32>(head.size() + b->deflated_bytes + tail.size()));
  png_write_chunk_data(s->png, head.data(), head.size());
  png_write_chunk_data(s->png, b->deflated.data(), b->deflated_bytes);
  png_write_chunk_data(s->png, tail.data(), tail.size());
  png_write_chunk_end(s->png);
  return true;
}

bool write_iend(PaletteRows::State* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  static constexpr png_byte kIend[] = "IEND";
  png_write_chunk(s->png, kIend, nullptr, 0);
  return true;
}

bool fail(PaletteRows::State& s, const char* message) {
  std::snprintf(s.message, sizeof s.message, "%s", message);
  s.failed = true;
  return false;
}

std::unique_ptr<Band> fresh_band(PaletteRows::State& s) {
  std::unique_ptr<Band> b;
  if (s.spare.empty()) {
    b = std::make_unique<Band>();
  } else {
    b = std::move(s.spare.back());
    s.spare.pop_back();
  }
  b->rows = 0;
  b->last = b->refused = false;
  b->done.store(false, std::memory_order_relaxed);
  b->entries.resize((static_cast<std::size_t>(s.band_rows) + 1) * s.width);
  return b;
}

// The caller's or a worker's compression of a band.
void compress(Band& b, std::size_t width) {
  thread_local Compressor c;
  b.refused = !deflate_band(b, width, c);
  b.done.store(true, std::memory_order_release);
}

bool compressed(const Band* b) { return b->done.load(std::memory_order_acquire); }

// Writes the first band waiting, once it is compressed; false when the file has failed.
bool write_first(PaletteRows::State& s) {
  Band* b = s.waiting.front().get();
  workers::help_until([b] { return compressed(b); });
  if (b->refused) return fail(s, "out of memory");
  s.adler = adler32_combine(s.adler, b->adler, static_cast<z_off_t>(b->filtered_bytes));
  uint8_t trailer[4] = {};
  for (int i = 0; i < 4; ++i) trailer[i] = static_cast<uint8_t>(s.adler >> (24 - 8 * i));
  const std::span<const uint8_t> head = s.first ? std::span<const uint8_t>(kZlibHeader) : std::span<const uint8_t>();
  const std::span<const uint8_t> tail = b->last ? std::span<const uint8_t>(trailer) : std::span<const uint8_t>();
  if (!write_idat(&s, head, b, tail)) {
    s.failed = true;
    return false;
  }
  s.first = false;
  s.spare.push_back(std::move(s.waiting.front()));
  s.waiting.pop_front();
  return true;
}

// Hands the band being filled over to the workers (or compresses it) and writes what is
// ready, keeping at most most_waiting bands in memory.
bool hand_over(PaletteRows::State& s) {
  std::unique_ptr<Band> next = fresh_band(s);
  Band* b = s.filling.get();
  b->last = s.rows_left == 0;
  std::copy_n(b->entries.begin() + static_cast<std::ptrdiff_t>(b->rows) * s.width, s.width, next->entries.begin());
  const auto width = static_cast<std::size_t>(s.width);
  if (s.on_workers)
    workers::submit([b, width] { compress(*b, width); });
  else
    compress(*b, width);
  s.waiting.push_back(std::move(s.filling));
  s.filling = std::move(next);
  while (!s.waiting.empty() && (s.waiting.size() > s.most_waiting || compressed(s.waiting.front().get())))
    if (!write_first(s)) return false;
  return true;
}

}  // namespace

PaletteRows::PaletteRows() : state(std::make_unique<State>()) {}

PaletteRows::~PaletteRows() {
  // The bands handed over are the workers' until they are compressed.
  for (const auto& b : state->waiting) workers::help_until([p = b.get()] { return compressed(p); });
  if (state->png) png_destroy_write_struct(&state->png, &state->info);
}

bool PaletteRows::start(Sink sink, int width, int height, const std::array<uint32_t, 16>& colours,
                        int threads) {
  State& s = *state;
  if (s.png || width <= 0 || height <= 0) return fail(s, s.png ? "file already started" : "wrong picture size");
  s.sink = std::move(sink);
  s.width = width;
  s.rows_left = height;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) return fail(s, "out of memory");
  png_color table[16];
  for (int i = 0; i < 16; ++i) {
    table[i].red = static_cast<png_byte>(colours[i] >> 16);
    table[i].green = static_cast<png_byte>(colours[i] >> 8);
    table[i].blue = static_cast<png_byte>(colours[i]);
  }
  s.failed = !write_header(&s, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), table);
  if (s.failed) return false;
  const std::size_t entries = static_cast<std::size_t>(width) * height;
  const std::size_t band = std::clamp(entries / kBands, kLeastBandEntries, kMostBandEntries);
  s.band_rows = static_cast<int>(std::clamp<std::size_t>(band / width, 1, height));
  const int bands = (height + s.band_rows - 1) / s.band_rows;
  const int n = threads > 0 ? threads : workers::threads();
  const int wanted = std::min(n, (bands + kBandsPerThread - 1) / kBandsPerThread);
  s.on_workers = wanted > 1;
  if (s.on_workers) workers::start();
  // A band for every compressing worker and the next ones ready when the first is done.
  s.most_waiting = static_cast<std::size_t>(s.on_workers ? wanted : 0) + 2;
  s.filling = fresh_band(s);
  return true;
}

bool PaletteRows::write_row(std::span<const uint8_t> entries) {
  State& s = *state;
  if (s.failed || !s.png) return false;
  if (s.rows_left <= 0) return fail(s, "too many rows");
  if (entries.size() != static_cast<std::size_t>(s.width)) return fail(s, "wrong row width");
  Band& b = *s.filling;
  ++b.rows;
  std::copy(entries.begin(), entries.end(), b.entries.begin() + static_cast<std::ptrdiff_t>(b.rows) * s.width);
  --s.rows_left;
  if (b.rows == s.band_rows || s.rows_left == 0) return hand_over(s);
  return true;
}

bool PaletteRows::finish() {
  State& s = *state;
  if (s.failed || !s.png) return false;
  if (s.rows_left != 0) return fail(s, "rows missing");
  while (!s.waiting.empty())
    if (!write_first(s)) return false;
  s.failed = !write_iend(&s);
  return !s.failed;
}

int PaletteRows::sink_error() const { return state->sink_error; }
std::string PaletteRows::problem() const { return state->message; }

}  // namespace png
