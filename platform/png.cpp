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
#include <mutex>
#include <new>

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
// Every row is filtered with Up (its bytes less those of the row above) but a band's
// first, which is left as it is (None), so that a band needs no row of another and is
// compressed as soon as its own rows are in. The rows are compressed with run-length
// matches only (Z_RLE): the painter's pictures repeat the row above in long runs, and
// from about a million pixels up this gives files smaller by a tenth or more than no
// filter at the default level, made three to four times faster (smaller pictures, which
// take a few milliseconds either way, may come out a fifth larger).
namespace {

// The bands: about kBands of them, so that the last, which is compressed after all the
// others, takes little time, but of kLeastBandEntries at least, since each band starts its
// own code tables and its first row is unfiltered (a picture of 1024 x 1024 in its 32
// bands comes out 3% larger than in 16), and of kMostBandEntries at most, for the memory;
// every band is at least one row.
constexpr std::size_t kBands = 32;
constexpr std::size_t kLeastBandEntries = std::size_t(1) << 15;
constexpr std::size_t kMostBandEntries = std::size_t(1) << 19;
// Bands handed to the pool only from a few bands a worker: handing a band over costs more
// than compressing a small one.
constexpr int kBandsPerThread = 4;
// The file's bytes handed to the sink together, at the least (but the last).
constexpr std::size_t kOutBytes = std::size_t(64) << 10;
// The packed rows of the bands from a render's workers that wait to be compressed.
constexpr std::size_t kDeferredBytes = std::size_t(1) << 20;
constexpr png_byte kFilterNone = 0, kFilterUp = 2;
constexpr int kLevel = 1;  // run-length matches are found alike at every level but 0
// CMF: deflate with a 32 KB window. FLG: no preset dictionary, the level mark of the
// fastest compression, and check bits that make CMF * 256 + FLG a multiple of 31.
constexpr png_byte kZlibHeader[2] = {0x78, 0x01};

// A band of rows on its way to the file. Its rows may come in any order and from several
// threads at once; the one that brings its last missing row compresses it, or hands it to
// the pool.
struct Band {
  int first = 0, rows = 0;  // its rows in the picture
  bool last = false;
  // Its rows, packed: made when its first row comes, given back once it is compressed.
  std::unique_ptr<uint8_t[]> packed;
  std::atomic<bool> made{false};
  std::atomic<int> missing{0};  // rows not yet in
  // Set by the compression, read once done is set.
  std::atomic<bool> done{false};
  bool refused = false;
  std::vector<uint8_t> deflated;
  uLong adler = 0;
  std::size_t filtered_bytes = 0;
};

// The bytes of a row of width entries, two entries a byte.
std::size_t packed_bytes(std::size_t width) { return (width + 1) / 2; }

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

// A thread's room for compressing bands: its deflate stream, the filtered rows and the
// room for a band's deflate data, kept from band to band and from file to file.
struct Compressor {
  z_stream z{};
  bool ready = false;
  std::vector<uint8_t> filtered, out;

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
  const std::size_t packed = packed_bytes(width), row_bytes = packed + 1;
  c.filtered.resize(row_bytes * b.rows);
  c.filtered[0] = kFilterNone;
  std::copy_n(b.packed.get(), packed, c.filtered.data() + 1);
  for (int r = 1; r < b.rows; ++r) {
    const uint8_t* row = b.packed.get() + r * packed;
    uint8_t* out = c.filtered.data() + r * row_bytes;
    out[0] = kFilterUp;
    filter_up(row, row - packed, packed, out + 1);
  }
  b.filtered_bytes = c.filtered.size();
  b.adler = adler32_z(adler32_z(0, nullptr, 0), c.filtered.data(), c.filtered.size());
  if (deflateReset(&c.z) != Z_OK) return false;
  c.z.next_in = c.filtered.data();
  c.z.avail_in = static_cast<uInt>(c.filtered.size());
  // The room only grows: made afresh, it would be filled with zeros at every band.
  const std::size_t bound = deflateBound(&c.z, c.filtered.size()) + 16;
  if (c.out.size() < bound) c.out.resize(bound);
  std::size_t used = 0;
  for (;;) {
    c.z.next_out = c.out.data() + used;
    c.z.avail_out = static_cast<uInt>(c.out.size() - used);
    const int r = deflate(&c.z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
    used = c.out.size() - c.z.avail_out;
    // A sync flush is complete once all the input is taken and room is left over (a
    // call with nothing more to do reports Z_BUF_ERROR).
    if (r == Z_STREAM_END || (!b.last && (r == Z_OK || r == Z_BUF_ERROR) && c.z.avail_in == 0 && c.z.avail_out > 0))
      break;
    if (r != Z_OK && r != Z_BUF_ERROR) return false;
    c.out.resize(c.out.size() * 2);
  }
  // The band waits for the file with its deflate data alone, which is mostly far smaller.
  b.deflated.assign(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(used));
  return true;
}

}  // namespace

// libpng reports an error by jumping back to the setjmp of the call that failed. Each
// call is therefore made in a routine of its own that holds no object with a destructor,
// and the message is kept for the caller.
//
// The file is written by one thread at a time, the writer: whoever has just compressed a
// band (or handed over rows) and finds no other writer at work writes every band that is
// ready, in order. `writers` counts the threads that asked to write since the writer began;
// the writer looks again until none came meanwhile, so that no ready band waits unseen.
struct PaletteRows::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Sink sink;
  int width = 0, height = 0;
  int sink_error = 0;
  // The file's bytes not yet handed to the sink: written by the writer, they go to the
  // sink kOutBytes or more at a time and at the end, in one call for many chunks.
  std::vector<uint8_t> out;
  char png_message[128] = "";  // libpng's, set while writing

  std::mutex lock;  // making bands' room, and the message of the first failure
  std::atomic<bool> failed{false};
  char message[128] = "";

  int band_rows = 1, band_count = 0;
  std::unique_ptr<Band[]> bands;
  int next_row = 0;  // write_row's
  bool on_workers = false;  // bands completed outside the pool are compressed on it
  std::size_t most_handed = 1;  // bands on the pool not yet compressed, at most
  std::atomic<int> on_pool{0};  // compressions on the pool not yet ended
  std::atomic<int> incomplete{0};  // bands whose rows are not all in
  int most_deferred = 1;  // bands of a render's workers left to wait on the pool, at most

  std::atomic<int> writers{0};
  std::atomic<int> written{0};  // bands in the file
  uLong adler = 1;  // of the filtered rows written so far
};

namespace {

using State = PaletteRows::State;

void on_error(png_structp png, png_const_charp message) {
  auto* s = static_cast<State*>(png_get_error_ptr(png));
  std::snprintf(s->png_message, sizeof s->png_message, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* s = static_cast<State*>(png_get_io_ptr(png));
  bool room = true;
  try {
    s->out.insert(s->out.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    room = false;
  }
  if (!room) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

bool write_header(State* s, png_uint_32 width, png_uint_32 height, const png_color* colours) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_set_write_fn(s->png, s, on_write, on_flush);
  png_set_IHDR(s->png, s->info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(s->png, s->info, colours, 16);
  png_write_info(s->png, s->info);
  return true;
}

// One IDAT chunk: head, then the band's deflate data, then tail.
bool write_idat(State* s, std::span<const uint8_t> head, const Band* b, std::span<const uint8_t> tail) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  static constexpr png_byte kIdat[] = "IDAT";
  png_write_chunk_start(s->png, kIdat, static_cast<png_uint_32>(head.size() + b->deflated.size() + tail.size()));
  png_write_chunk_data(s->png, head.data(), head.size());
  png_write_chunk_data(s->png, b->deflated.data(), b->deflated.size());
  png_write_chunk_data(s->png, tail.data(), tail.size());
  png_write_chunk_end(s->png);
  return true;
}

bool write_iend(State* s) {
  if (setjmp(png_jmpbuf(s->png))) return false;
  static constexpr png_byte kIend[] = "IEND";
  png_write_chunk(s->png, kIend, nullptr, 0);
  return true;
}

// Notes the first failure and its message; always false.
bool fail(State& s, const char* message) {
  std::lock_guard<std::mutex> held(s.lock);
  if (!s.failed.load(std::memory_order_relaxed)) {
    std::snprintf(s.message, sizeof s.message, "%s", message);
    s.failed.store(true, std::memory_order_seq_cst);
  }
  return false;
}

bool failed(const State& s) { return s.failed.load(std::memory_order_seq_cst); }

// Hands the bytes waiting to the sink once there are at least `least` of them; false
// when the sink failed.
bool hand_out(State& s, std::size_t least) {
  if (s.out.empty() || s.out.size() < least) return true;
  const int code = s.sink(s.out);
  s.out.clear();
  if (code == 0) return true;
  s.sink_error = code;
  return fail(s, "cannot write the file");
}

// Band b's room, made by the first of its rows.
bool make_room(State& s, Band& b) {
  if (b.made.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> held(s.lock);
  if (!b.made.load(std::memory_order_relaxed)) {
    const std::size_t packed = packed_bytes(static_cast<std::size_t>(s.width));
    b.packed.reset(new (std::nothrow) uint8_t[b.rows * packed]);
    if (!b.packed) return false;
    b.made.store(true, std::memory_order_release);
  }
  return true;
}

// Band b's chunk; false when the file has failed.
bool write_band(State& s, Band& b) {
  if (b.refused) return fail(s, "out of memory");
  s.adler = adler32_combine(s.adler, b.adler, static_cast<z_off_t>(b.filtered_bytes));
  uint8_t trailer[4] = {};
  for (int i = 0; i < 4; ++i) trailer[i] = static_cast<uint8_t>(s.adler >> (24 - 8 * i));
  const bool first = b.first == 0;
  const std::span<const uint8_t> head = first ? std::span<const uint8_t>(kZlibHeader) : std::span<const uint8_t>();
  const std::span<const uint8_t> tail = b.last ? std::span<const uint8_t>(trailer) : std::span<const uint8_t>();
  if (!write_idat(&s, head, &b, tail)) return fail(s, s.png_message);
  b.deflated = {};
  return hand_out(s, kOutBytes);
}

// Writes the bands that are ready, in order, unless another thread is writing them.
void write_ready(State& s) {
  if (s.writers.fetch_add(1, std::memory_order_acq_rel) != 0) return;
  for (int seen = 1;;) {
    for (int k = s.written.load(std::memory_order_relaxed);
         k < s.band_count && s.bands[k].done.load(std::memory_order_acquire) && !failed(s); ++k) {
      if (!write_band(s, s.bands[k])) break;
      s.written.store(k + 1, std::memory_order_release);
    }
    const int came = s.writers.fetch_sub(seen, std::memory_order_acq_rel) - seen;
    if (came == 0) return;
    seen = came;
  }
}

void compress(State& s, Band& b) {
  thread_local Compressor c;
  b.refused = !deflate_band(b, static_cast<std::size_t>(s.width), c);
  b.packed.reset();
  b.done.store(true, std::memory_order_release);
  write_ready(s);
}

// A band whose rows have all come. When the file compresses on one thread, it is
// compressed here. From the pool's tasks (a render's workers) it is compressed here too,
// while its rows are in the cache, but for the last few bands to be completed
// (most_deferred): these go to the back of the pool's queue, behind the render's bands
// still to be counted, so that their compressions fill the time in which, at the end of
// a render, most workers wait for its last bands. From another thread (a flight's
// writer) it goes to the pool, and the thread waits while more than most_handed bands
// wait there.
void band_complete(State& s, Band& b) {
  const int left = s.incomplete.fetch_sub(1, std::memory_order_acq_rel) - 1;
  const bool in_task = workers::in_task();
  if (!s.on_workers || (in_task && left >= s.most_deferred)) return compress(s, b);
  s.on_pool.fetch_add(1, std::memory_order_relaxed);
  workers::submit([&s, &b] {
    compress(s, b);
    s.on_pool.fetch_sub(1, std::memory_order_release);
  });
  if (in_task) return;
  // A thread that hands over rows faster than the pool compresses them waits.
  if (static_cast<std::size_t>(s.on_pool.load(std::memory_order_acquire)) > s.most_handed)
    workers::help_until([&s] { return static_cast<std::size_t>(s.on_pool.load(std::memory_order_acquire)) <= s.most_handed; });
}

// Rows of band b arrived.
void arrived(State& s, Band& b, int rows) {
  if (b.missing.fetch_sub(rows, std::memory_order_acq_rel) == rows) band_complete(s, b);
}

}  // namespace

PaletteRows::PaletteRows() : state(std::make_unique<State>()) {}

PaletteRows::~PaletteRows() {
  // The bands handed over are the pool's until they are compressed and written.
  workers::help_until([s = state.get()] { return s->on_pool.load(std::memory_order_acquire) == 0; });
  if (state->png) png_destroy_write_struct(&state->png, &state->info);
}

bool PaletteRows::start(Sink sink, int width, int height, const std::array<uint32_t, 16>& colours,
                        int threads) {
  State& s = *state;
  if (s.png || width <= 0 || height <= 0) return fail(s, s.png ? "file already started" : "wrong picture size");
  s.sink = std::move(sink);
  s.width = width;
  s.height = height;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, on_error, on_warning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) return fail(s, "out of memory");
  png_color table[16];
  for (int i = 0; i < 16; ++i) {
    table[i].red = static_cast<png_byte>(colours[i] >> 16);
    table[i].green = static_cast<png_byte>(colours[i] >> 8);
    table[i].blue = static_cast<png_byte>(colours[i]);
  }
  if (!write_header(&s, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), table))
    return fail(s, s.png_message);
  const std::size_t entries = static_cast<std::size_t>(width) * height;
  const std::size_t band = std::clamp(entries / kBands, kLeastBandEntries, kMostBandEntries);
  s.band_rows = static_cast<int>(std::clamp<std::size_t>(band / width, 1, height));
  s.band_count = (height + s.band_rows - 1) / s.band_rows;
  s.bands.reset(new (std::nothrow) Band[static_cast<std::size_t>(s.band_count)]);
  if (!s.bands) return fail(s, "out of memory");
  for (int k = 0; k < s.band_count; ++k) {
    Band& b = s.bands[k];
    b.first = k * s.band_rows;
    b.rows = std::min(s.band_rows, height - b.first);
    b.last = k == s.band_count - 1;
    b.missing.store(b.rows, std::memory_order_relaxed);
  }
  const int n = threads > 0 ? threads : workers::threads();
  const int wanted = std::min(n, (s.band_count + kBandsPerThread - 1) / kBandsPerThread);
  s.on_workers = wanted > 1;
  if (s.on_workers) workers::start();
  // A band for every compressing worker and the next ones ready when the first is done.
  s.most_handed = static_cast<std::size_t>(wanted) + 2;
  // Two bands a worker and two more, enough for every worker left waiting at the end of a
  // render (bench_render's paired stage), in kDeferredBytes of packed rows at most.
  const std::size_t band_bytes = static_cast<std::size_t>(s.band_rows) * packed_bytes(static_cast<std::size_t>(width));
  s.most_deferred = static_cast<int>(std::clamp<std::size_t>(kDeferredBytes / band_bytes, 1, 2 * static_cast<std::size_t>(n) + 2));
  s.incomplete.store(s.band_count, std::memory_order_relaxed);
  return true;
}

bool PaletteRows::write_rows(int first, int rows, std::span<const uint8_t> entries) {
  State& s = *state;
  if (failed(s) || !s.png) return false;
  if (first < 0 || rows <= 0 || first > s.height - rows) return fail(s, "rows outside the picture");
  const auto w = static_cast<std::size_t>(s.width), packed = packed_bytes(w);
  if (entries.size() != w * rows) return fail(s, "wrong row width");
  for (int r = first; r < first + rows;) {
    Band& b = s.bands[r / s.band_rows];
    const int n = std::min(first + rows, b.first + b.rows) - r;
    if (!make_room(s, b)) return fail(s, "out of memory");
    const uint8_t* from = entries.data() + static_cast<std::size_t>(r - first) * w;
    uint8_t* to = b.packed.get() + static_cast<std::size_t>(r - b.first) * packed;
    for (int i = 0; i < n; ++i) pack_row(from + i * w, w, to + i * packed);
    arrived(s, b, n);
    r += n;
  }
  return !failed(s);
}

bool PaletteRows::write_row(std::span<const uint8_t> entries) {
  State& s = *state;
  if (s.next_row >= s.height && s.png && !failed(s)) return fail(s, "too many rows");
  return write_rows(s.next_row++, 1, entries);
}

bool PaletteRows::finish() {
  State& s = *state;
  if (failed(s) || !s.png) return false;
  // The last bands may still be on the pool.
  workers::help_until([&s] { return failed(s) || s.on_pool.load(std::memory_order_acquire) == 0; });
  if (failed(s)) return false;
  if (s.written.load(std::memory_order_acquire) != s.band_count) return fail(s, "rows missing");
  if (!write_iend(&s)) return fail(s, s.png_message);
  return hand_out(s, 0);
}

int PaletteRows::sink_error() const { return state->sink_error; }
std::string PaletteRows::problem() const { return state->message; }

}  // namespace png
