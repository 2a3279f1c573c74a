// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The whole handling of one archive in extract mode, as "unbale -rgFUZZ ARCHIVE out/"
// runs it, with every member decoded with the password FUZZ and written into a folder. Nothing may appear anywhere but in that
// folder, and only plain files may appear there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "unbale/io.h"
#include "unbale/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace unbale;
  const std::string& scratch = fuzz::scratch_dir();
  const std::string out = scratch + "/out";
  ::mkdir(out.c_str(), 0755);
  const std::string path = fuzz::put_archive("FUZZ.ARC", {data, size});
  fuzz::reset_extractor();
  options.no_prompt = true;
  options.password_given = true;
  options.password_key = "FUZZ";
  options.output_dir = out + "/";
  try {
    process_archive(path, uint32_t(fuzz::kArchiveLead + size));
  } catch (const fuzz::FatalExit&) {
  }
  fuzz::close_extractor_files();

  fuzz::each_entry(scratch, [&](const std::string& name) {
    if (name != "FUZZ.ARC" && name != "out") std::abort();  // written outside the folder
  });
  fuzz::each_entry(out, [&](const std::string& name) {
    const std::string file = out + "/" + name;
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
    ::unlink(file.c_str());
  });
  return 0;
}
