// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The PNG file of 16-colour rows: what is written reads back as the colours of the
// entries, and a failing sink ends the file with its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/png.h"
#include "platform/worker_pool.h"

namespace {

const std::array<uint32_t, 16> kColours = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

uint8_t entry_at(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3) % 16); }

std::string temp_file() {
  return (std::filesystem::temp_directory_path() / ("png_rows_" + std::to_string(::getpid()) + ".png")).string();
}

// The file of w x h rows of entry_at, compressed on `threads` threads (0: one per core).
std::vector<uint8_t> picture_file(int w, int h, int threads) {
  std::vector<uint8_t> bytes;
  png::PaletteRows rows;
  EXPECT_TRUE(rows.start([&](std::span<const uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return 0;
  }, w, h, kColours, threads));
  std::vector<uint8_t> row(w);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) row[x] = entry_at(x, y);
    EXPECT_TRUE(rows.write_row(row));
  }
  EXPECT_TRUE(rows.finish());
  return bytes;
}

// The file of the same rows handed over in bands of `rows` rows, in a shuffled order, by
// `threads` threads at once.
std::vector<uint8_t> picture_file_out_of_order(int w, int h, int rows, int threads) {
  std::vector<uint8_t> bytes;
  png::PaletteRows file;
  EXPECT_TRUE(file.start([&](std::span<const uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());  // one thread at a time
    return 0;
  }, w, h, kColours));
  std::vector<int> order((h + rows - 1) / rows);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::atomic<std::size_t> next{0};
  auto hand_over = [&] {
    for (std::size_t k; (k = next++) < order.size();) {
      const int first = order[k] * rows, n = std::min(rows, h - first);
      std::vector<uint8_t> entries;
      for (int y = first; y < first + n; ++y)
        for (int x = 0; x < w; ++x) entries.push_back(entry_at(x, y));
      EXPECT_TRUE(file.write_rows(first, n, entries));
    }
  };
  std::vector<std::thread> others;
  for (int t = 1; t < threads; ++t) others.emplace_back(hand_over);
  hand_over();
  for (auto& t : others) t.join();
  EXPECT_TRUE(file.finish());
  return bytes;
}

void expect_reads_back(const std::vector<uint8_t>& bytes, int w, int h) {
  const std::string file = temp_file();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  int rw = 0, rh = 0;
  std::vector<uint8_t> rgb;
  ASSERT_EQ(png::read_rgb(file, rw, rh, rgb), "");
  std::remove(file.c_str());
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgb[(std::size_t(y) * w + x) * 3];
      ASSERT_EQ(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2], kColours[entry_at(x, y)]) << x << "," << y;
    }
}

TEST(PaletteRows, RowsReadBackAsTheirColours) {
  const int sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {640, 350}, {1001, 4}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    expect_reads_back(picture_file(w, h, 0), w, h);
  }
}

// A picture of many bands of rows, each compressed on its own and on any thread: the
// same bytes on one thread as on several, whatever the order in which the rows come, and
// the rows read back across the bands' borders (the top row of each band filtered
// against the last row of the band before).
TEST(PaletteRows, BandsGiveTheSameFileOnAnyNumberOfThreads) {
  for (const auto& size : {std::array<int, 2>{1001, 700}, std::array<int, 2>{70001, 9}}) {
    const int w = size[0], h = size[1];
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const std::vector<uint8_t> one = picture_file(w, h, 1);
    expect_reads_back(one, w, h);
    for (const int threads : {2, 7, 0}) EXPECT_EQ(picture_file(w, h, threads), one) << threads << " threads";
    for (const int rows : {1, 7, 64})
      for (const int threads : {1, 4})
        EXPECT_EQ(picture_file_out_of_order(w, h, rows, threads), one) << rows << " rows on " << threads << " threads";
    // The bands go to the process's pool of workers, whatever its size.
    for (const int workers : {1, 3}) {
      workers::set_threads(workers);
      workers::start();
      EXPECT_EQ(picture_file(w, h, 0), one) << workers << " workers";
    }
    workers::set_threads(0);
  }
}

TEST(PaletteRows, FailingSinkEndsTheFileWithItsCode) {
  // The last room: the sink fails while bands are still being compressed.
  const int w = 500;
  for (const std::size_t room : {std::size_t(0), std::size_t(40), std::size_t(300), std::size_t(30000)}) {
    SCOPED_TRACE(room);
    const int h = room > 300 ? 2000 : 200;
    std::size_t taken = 0;
    png::PaletteRows rows;
    bool ok = rows.start([&](std::span<const uint8_t> b) {
      if (taken + b.size() > room) return 101;
      taken += b.size();
      return 0;
    }, w, h, kColours);
    std::vector<uint8_t> row(w);
    for (int y = 0; y < h && ok; ++y) {
      for (int x = 0; x < w; ++x) row[x] = entry_at(x * x, y * y);
      ok = rows.write_row(row);
    }
    ok = ok && rows.finish();
    EXPECT_FALSE(ok);
    EXPECT_EQ(rows.sink_error(), 101);
    EXPECT_FALSE(rows.write_row(row));  // nothing more after a failure
    EXPECT_FALSE(rows.finish());
  }
}

TEST(PaletteRows, RowsOfTheWrongShapeAreRefused) {
  auto sink = [](std::span<const uint8_t>) { return 0; };
  std::vector<uint8_t> row(4);
  {
    png::PaletteRows rows;
    ASSERT_TRUE(rows.start(sink, 5, 1, kColours));
    EXPECT_FALSE(rows.write_row(row));
    EXPECT_EQ(rows.sink_error(), 0);
    EXPECT_NE(rows.problem(), "");
  }
  {
    png::PaletteRows rows;
    ASSERT_TRUE(rows.start(sink, 4, 1, kColours));
    EXPECT_TRUE(rows.write_row(row));
    EXPECT_FALSE(rows.write_row(row));  // one row too many
  }
  {
    png::PaletteRows rows;
    ASSERT_TRUE(rows.start(sink, 4, 2, kColours));
    EXPECT_TRUE(rows.write_row(row));
    EXPECT_FALSE(rows.finish());  // a row missing
  }
  {
    png::PaletteRows rows;
    EXPECT_FALSE(rows.start(sink, 0, 1, kColours));
    EXPECT_FALSE(rows.write_row(row));
  }
}

}  // namespace
