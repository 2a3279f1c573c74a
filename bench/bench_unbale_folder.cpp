// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Extraction of many small members into an empty folder by the real program: what each
// member costs besides its bytes (the case-blind look for an existing file, the new file,
// its name). The archive holds N stored members of 100 bytes; each run extracts it with
// build/unbale into a fresh folder. A cost per member that does not grow with the folder
// shows as a time that grows in step with N.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "unbale/tests/support/arc_writer.h"

namespace {

const std::string kProgram = std::string(BUILD_DIR) + "/unbale";

struct Archives {
  arc_test::TempDir dir;
  std::map<int, std::string> paths;  // member count -> archive
};

const std::string& archive_of(int members) {
  static std::unique_ptr<Archives> a = std::make_unique<Archives>();
  auto it = a->paths.find(members);
  if (it != a->paths.end()) return it->second;
  std::vector<arc_test::Member> list;
  for (int k = 0; k < members; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.TXT", k);
    list.push_back(arc_test::member(name, 2, arc_test::english_text(100, uint32_t(k))));
  }
  const std::string path = a->dir.path + "/M" + std::to_string(members) + ".ARC";
  arc_test::write_file(path, arc_test::write_archive(list));
  return a->paths[members] = path;
}

void BM_ExtractIntoEmptyFolder(benchmark::State& state) {
  const int members = int(state.range(0));
  const std::string& archive = archive_of(members);
  double seconds = 0;
  for (auto _ : state) {
    arc_test::TempDir out;
    std::string messages;
    const auto start = std::chrono::steady_clock::now();
    const int code = arc_test::run_program(out.path, {kProgram, archive}, messages);
    const auto end = std::chrono::steady_clock::now();
    const double run = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(run);
    seconds += run;
    if (code != 0) state.SkipWithError("the extraction failed");
    if (std::distance(std::filesystem::directory_iterator(out.path), {}) != members)
      state.SkipWithError("not every member was extracted");
  }
  state.counters["us_per_member"] = seconds * 1e6 / double(members) / double(state.iterations());
}

BENCHMARK(BM_ExtractIntoEmptyFolder)
    ->ArgName("members")
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
