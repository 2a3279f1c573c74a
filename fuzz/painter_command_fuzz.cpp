// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The painter's command lines for its PNG commands (--export, --render), one argument a
// line, run as the program runs them on a picture, a parameter and a palette file of
// the scratch folder. Arguments with a "/" are passed over, so that every file the
// commands write stays in the scratch folder; a render whose work is large is only read,
// not run, so that each input stays short.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/painter_support.h"
#include "painter/picture_commands.h"

namespace {

// Pixels times iterations of a render that is run; the parameter file's depth is 20.
constexpr long kMostRenderWork = 1L << 20;
constexpr int kFileDepth = 20;

void put_input_files() {
  std::vector<uint8_t> picture(formats::kPictureFileBytes);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 7 + i / 640);
  for (const char* name : {"P.MGR", "p.kgr"}) fuzz::put_file(name, picture);
  const auto window = formats::encode_parameters({-2.0, -1.25, 0.5, 1.25, kFileDepth});
  for (const char* name : {"P.MDT", "p.zdt", "S.GDT"}) fuzz::put_file(name, window);
  fuzz::put_file("S.MGR", {picture.data(), 1000});  // a short picture file
  const uint8_t palette[] = {16, 0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29};
  fuzz::put_file("C.PAL", palette);
  fuzz::put_file("N.PAL", {palette, 9});  // a short palette file
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::painter_start();
  static const bool files_put = (put_input_files(), true);
  (void)files_put;

  std::vector<std::string> args{"koldar"};
  std::string arg;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\n') {
      args.push_back(arg);
      arg.clear();
    } else if (data[i] == '/' || data[i] == 0) {
      return 0;
    } else {
      arg += char(data[i]);
    }
  }
  if (args.size() > 64) return 0;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = int(args.size());

  painter::PictureCommandSize work;
  if (painter::read_picture_command(argc, argv.data(), work) != 0) return 0;
  const long depth = work.depth < 0 ? kFileDepth : work.depth + 1;
  if (argv[1] == std::string("--render") && long(work.width) * work.height * depth > kMostRenderWork) return 0;
  (void)painter::run_picture_command(argc, argv.data());
  // The PNG files written go again: a long run must not fill the scratch folder.
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string name = args[i];
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) ::unlink(args[i].c_str());
  }
  return 0;
}
