// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Throughput of the extractor per method, with the fast form of each decoder (the one the
// program runs) and with its plain form, over about 50 MB of English-like text made by
// the test writer: in test mode, archives tested in process through process_archive
// (read, decode, CRC; the program's whole path), and the members alone decoded from
// memory (decode and CRC). The figure is MB/s of unpacked output, and its ratio to a
// plain copy of the same bytes through the CRC.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "unbale/io.h"
#include "unbale/memory_decode.h"
#include "unbale/state.h"
#include "unbale/tests/support/arc_writer.h"

namespace {

constexpr std::size_t kMemberSize = 5 << 20;
constexpr int kMembers = 10;  // 50 MB of text per archive

struct Corpus {
  arc_test::TempDir dir;
  std::vector<arc_test::Bytes> texts;
  std::map<int, std::string> archives;  // method -> path
  std::map<int, std::vector<arc_test::Bytes>> packed;  // method -> the members' packed data
};

Corpus& corpus() {
  static std::unique_ptr<Corpus> c = [] {
    auto c = std::make_unique<Corpus>();
    for (int k = 0; k < kMembers; ++k) c->texts.push_back(arc_test::english_text(kMemberSize, uint32_t(100 + k)));
    return c;
  }();
  return *c;
}

const std::string& archive_for(int method) {
  Corpus& c = corpus();
  auto it = c.archives.find(method);
  if (it != c.archives.end()) return it->second;
  std::vector<arc_test::Member> members;
  for (int k = 0; k < kMembers; ++k)
    members.push_back(arc_test::member("TEXT" + std::to_string(k) + ".TXT", method, c.texts[std::size_t(k)]));
  const std::string path = c.dir.path + "/M" + std::to_string(method) + ".ARC";
  arc_test::write_file(path, arc_test::write_archive(members));
  return c.archives[method] = path;
}

void prepare_program_state() {
  using namespace unbale;
  static bool done = false;
  if (done) return;
  done = true;
  allocate_output_block();
  dos::open("NUL", dos::kWrite, options.message_output);
  options.output_mode = kExtract;
  options.test_mode = true;
  options.name_count = 0;
}

// Test mode with the decoders' fast forms (the program's), or with their plain forms.
void test_mode(benchmark::State& state, bool plain) {
  const int method = int(state.range(0));
  const std::string& path = archive_for(method);
  const uint32_t size = uint32_t(arc_test::read_file(path).size());
  prepare_program_state();
  unbale::options.plain_decoders = plain;
  for (auto _ : state) {
    unbale::tally.error_count = 0;
    unbale::process_archive(path, size);
    if (unbale::tally.error_count != 0) state.SkipWithError("member failed its CRC check");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * int64_t(kMemberSize));
  state.counters["packed_MB"] = double(size) / 1e6;
  unbale::options.plain_decoders = false;
}

void BM_TestMode(benchmark::State& state) { test_mode(state, false); }
void BM_TestModePlain(benchmark::State& state) { test_mode(state, true); }

// The members decoded from memory, by the fast or the plain form.
void from_memory(benchmark::State& state, bool plain) {
  const int method = int(state.range(0));
  Corpus& c = corpus();
  auto& packed = c.packed[method];
  if (packed.empty())
    for (const auto& text : c.texts) packed.push_back(arc_test::encode(method, text));
  std::vector<uint16_t> crcs;
  for (const auto& text : c.texts) crcs.push_back(arc_test::crc16(text));
  unbale::MemoryDecodeOptions options;
  options.plain = plain;
  for (auto _ : state) {
    for (std::size_t k = 0; k < packed.size(); ++k) {
      const auto member = unbale::decode_memory(method, packed[k], uint32_t(kMemberSize), options);
      if (member.crc != crcs[k]) state.SkipWithError("member failed its CRC check");
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * int64_t(kMemberSize));
}

void BM_Memory(benchmark::State& state) { from_memory(state, false); }
void BM_MemoryPlain(benchmark::State& state) { from_memory(state, true); }

// The same bytes moved block by block through an output-sized buffer and the CRC.
void BM_CopyThroughCrc(benchmark::State& state) {
  const Corpus& c = corpus();
  std::vector<uint8_t> block(63488);
  for (auto _ : state) {
    uint16_t crc = 0;
    for (const auto& text : c.texts)
      for (std::size_t at = 0; at < text.size(); at += block.size()) {
        const std::size_t n = std::min(block.size(), text.size() - at);
        std::memcpy(block.data(), text.data() + at, n);
        crc = unbale::crc16_update(block.data(), n, crc);
      }
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kMembers * int64_t(kMemberSize));
}

BENCHMARK(BM_CopyThroughCrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestMode)->ArgName("method")->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestModePlain)->ArgName("method")->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memory)->ArgName("method")->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPlain)->ArgName("method")->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(8)->Arg(9)->Unit(benchmark::kMillisecond);

// Prints the benchmark table, then MB/s per method and its ratio to the plain copy.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the median stands for the benchmark.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates_[run.run_name.str()] = it->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double copy = rates_.count("BM_CopyThroughCrc") ? rates_["BM_CopyThroughCrc"] : 0;
    std::printf("\n%-22s %10s %12s\n", "decoding", "MB/s", "vs copy+CRC");
    for (const auto& [name, rate] : rates_)
      std::printf("%-22s %10.1f %12.2f\n", name.c_str(), rate, copy > 0 ? rate / copy : 0.0);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
