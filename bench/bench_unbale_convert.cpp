// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Conversion against test mode, by the real program: the same archives read through
// with every member checked, once written nowhere (-t), once converted (--convert) or
// listed (--json). Two large archives: 100 MB of stored members, where decoding costs
// least and the conversion's own work (a copy of every byte, and writing it) shows most,
// and 200 MB of text crunched into 82 MB; and a collection of 1,000 small archives of
// every method. The archives are made once in a
// folder under /tmp; the outputs go to a fresh folder beside them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "unbale/tests/support/arc_writer.h"

namespace {

const std::string kProgram = std::string(BUILD_DIR) + "/unbale";

struct Archives {
  arc_test::TempDir dir;
  std::string stored, crunched, collection;
};

Archives& archives() {
  static std::unique_ptr<Archives> a = [] {
    auto made = std::make_unique<Archives>();
    std::vector<arc_test::Member> stored, crunched;
    for (int k = 0; k < 25; ++k) {
      const std::string name = "PART" + std::to_string(k) + ".DAT";
      arc_test::Bytes data = k % 2 ? arc_test::random_bytes(4 << 20, uint32_t(k)) : arc_test::english_text(4 << 20, uint32_t(k));
      stored.push_back(arc_test::member(name, 2, data));
      crunched.push_back(arc_test::member(name, 8, arc_test::english_text(8 << 20, uint32_t(k))));
    }
    made->stored = made->dir.path + "/STORED.ARC";
    arc_test::write_file(made->stored, arc_test::write_archive(stored));
    made->crunched = made->dir.path + "/CRUNCHED.ARC";
    arc_test::write_file(made->crunched, arc_test::write_archive(crunched));
    made->collection = made->dir.path + "/c";
    std::filesystem::create_directory(made->collection);
    static constexpr int kMethods[] = {1, 2, 3, 4, 5, 6, 8, 9};
    for (int i = 0; i < 1000; ++i) {
      std::vector<arc_test::Member> members;
      for (int k = 0; k < 3; ++k)
        members.push_back(arc_test::member("M" + std::to_string(k) + ".TXT", kMethods[(i + k) % 8],
                                           arc_test::english_text(3000, uint32_t(i * 3 + k))));
      arc_test::write_file(made->collection + "/A" + std::to_string(i) + ".ARC", arc_test::write_archive(members));
    }
    return made;
  }();
  return *a;
}

enum Mode { kTest, kTar, kZip, kJson };
enum Input { kStored, kCrunched, kCollection };

void BM_Run(benchmark::State& state) {
  const Mode mode = Mode(state.range(0));
  const Input input = Input(state.range(1));
  Archives& a = archives();
  const std::string archives = input == kStored ? a.stored : input == kCrunched ? a.crunched : a.collection + "/*.ARC";
  for (auto _ : state) {
    arc_test::TempDir out;
    std::vector<std::string> args{kProgram};
    if (mode == kTest) args.insert(args.end(), {"-t", archives});
    if (mode == kTar) args.insert(args.end(), {"--convert", "tar", archives, out.path + "/"});
    if (mode == kZip) args.insert(args.end(), {"--convert", "zip", archives, out.path + "/"});
    if (mode == kJson) args.insert(args.end(), {"--json", archives});
    std::string messages;
    const auto start = std::chrono::steady_clock::now();
    const int code = arc_test::run_program(out.path, args, messages);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (code != 0) state.SkipWithError("the run failed");
  }
}

BENCHMARK(BM_Run)
    ->ArgNames({"mode", "input"})  // mode 0 -t, 1 tar, 2 zip, 3 json; input 0 stored, 1 crunched, 2 collection
    ->ArgsProduct({{kTest, kTar, kZip, kJson}, {kStored, kCrunched, kCollection}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
