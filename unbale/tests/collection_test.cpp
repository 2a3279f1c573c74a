// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Whole collections: --convert into tar, zip and 7z read back with bsdtar against what
// extraction writes, --json read back with jq against the listing and test mode, and the
// conversion's behaviour on bad input, a full disk and a signal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "core_util.h"
#include "platform/progress_bar.h"
#include "unbale/collection.h"
#include "unbale/console.h"
#include "unbale/safe_names.h"
#include "unbale/tests/support/arc_writer.h"

using namespace core_test;

namespace {

struct Shell {
  int code = -1;
  std::string out, err;
};

// Runs a shell command line in dir; the program is $U.
Shell shell(const std::string& dir, const std::string& command) {
  const std::string out = dir + "/.out", err = dir + "/.err";
  const std::string line = "cd '" + dir + "' && U='" + kProgram + "' && export LC_ALL=C.UTF-8 && { " + command +
                           "; } >'" + out + "' 2>'" + err + "'";
  const int status = std::system(line.c_str());
  Shell s;
  s.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes o = read_file(out), e = read_file(err);
  s.out.assign(o.begin(), o.end());
  s.err.assign(e.begin(), e.end());
  fs::remove(out);
  fs::remove(err);
  return s;
}

// A folder as its files: name, bytes and modification time. A folder inside shows as an
// entry of its own, so that a member that made one is seen.
struct FileState {
  Bytes bytes;
  int64_t modified = 0;
  bool operator==(const FileState&) const = default;
};
using Tree = std::map<std::string, FileState>;

Tree tree_of(const std::string& dir) {
  Tree t;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    FileState f;
    f.modified = st.st_mtime;
    if (S_ISREG(st.st_mode))
      f.bytes = read_file(e.path());
    else
      f.bytes = text_bytes("<not a file>");
    t[e.path().filename()] = f;
  }
  return t;
}

arc_test::Bytes archive_of(const std::vector<arc_test::Member>& members) { return arc_test::write_archive(members); }

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string utf8(const std::string& raw) { return unbale::cp437_name_to_utf8(raw); }

// The generated collection: every method, names unfit for a Linux file name, names with
// bytes of the IBM PC character set, date 0, comments, programs in front, members that
// fail their check, members of unknown methods, archives cut short. Names are unique over
// the collection, so that one extraction folder holds all its members.
struct Collection {
  std::set<std::string> damaged;  // stored names of members that fail their check
  int archives = 0;
};

Collection make_collection(const std::string& dir, int count) {
  Collection c;
  c.archives = count;
  static constexpr int kMethods[] = {1, 2, 3, 4, 5, 6, 8, 9};
  for (int i = 0; i < count; ++i) {
    std::vector<arc_test::Member> members;
    const int n = 1 + i % 3;
    for (int k = 0; k < n; ++k) {
      const int method = kMethods[(i + k) % 8];
      char name[16];
      const int kind = (i * 3 + k) % 17;
      if (kind == 5)
        std::snprintf(name, sizeof name, "P/%03d%d.SUB", i, k);
      else if (kind == 9)
        std::snprintf(name, sizeof name, "B0:%03d%d.DAT", i, k);
      else if (kind == 13)
        std::snprintf(name, sizeof name, "\x80%03d%d.TXT", i, k);
      else
        std::snprintf(name, sizeof name, "N%03d%d.%s", i, k, k == 1 ? "BIN" : "TXT");
      const std::size_t size = std::size_t((i * 37 + k * 101) % 700);
      arc_test::Bytes data = k == 1 ? arc_test::random_bytes(size, uint32_t(i * 7 + k))
                                    : arc_test::english_text(size, uint32_t(i * 7 + k));
      arc_test::Member m = arc_test::member(name, method, data);
      if ((i + k) % 23 == 0) m.date = m.time = 0;
      if ((i * 5 + k) % 31 == 7) {
        m.crc = uint16_t(arc_test::crc16(data) ^ 0x5A5A);
        c.damaged.insert(name);
      }
      members.push_back(m);
    }
    if (i % 41 == 3) {  // a member that no decoder takes, and a sound one behind it
      arc_test::Member unknown = arc_test::member("U" + std::to_string(1000 + i) + ".X", 10, {});
      unknown.packed = arc_test::random_bytes(50, uint32_t(i));
      members.insert(members.begin(), unknown);
    }
    arc_test::ArchiveOptions options;
    if (i % 7 == 2) options.comment = "Collection disk " + std::to_string(i);
    if (i % 11 == 4) {  // a program in front, with no byte that could start a header
      options.prefix = arc_test::random_bytes(300, uint32_t(i + 5000));
      for (uint8_t& b : options.prefix)
        if (b == 0x1A) b = 0x1B;
    }
    arc_test::Bytes bytes = arc_test::write_archive(members, options);
    // Cut inside the last member's data, which is long enough to hold the cut.
    if (i % 97 == 50 && options.comment.empty() && members.back().data.size() > 200) {
      bytes.resize(bytes.size() - 2 - 8);
      c.damaged.insert(members.back().name);
    }
    char archive_name[16];
    std::snprintf(archive_name, sizeof archive_name, "C%04d.ARC", i);
    write_file(dir + "/" + archive_name, bytes);
  }
  return c;
}

// The tree that the conversion should unpack to: the extracted files under the names a
// tar member carries (UTF-8), failed members with ".damaged" behind their names.
Tree expected_from_extraction(const Tree& extracted, const std::set<std::string>& damaged) {
  std::set<std::string> damaged_files;
  for (const std::string& d : damaged) damaged_files.insert(unbale::safe_member_name(d));
  Tree t;
  for (const auto& [name, state] : extracted)
    t[utf8(name) + (damaged_files.count(name) ? ".damaged" : "")] = state;
  return t;
}

class CollectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    fs::create_directory(*dir / "c");
    fs::create_directory(*dir / "ex");
    collection = make_collection(*dir / "c", 1000);
    const Shell extracted = shell(dir->path, "$U -r 'c/*.ARC' ex/");
    ASSERT_EQ(extracted.code, 1) << extracted.err;
    extraction = expected_from_extraction(tree_of(*dir / "ex"), collection.damaged);
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static TempDir* dir;
  static Collection collection;
  static Tree extraction;
};
TempDir* CollectionTest::dir = nullptr;
Collection CollectionTest::collection;
Tree CollectionTest::extraction;

TEST_F(CollectionTest, ConversionsUnpackToWhatExtractionWrites) {
  for (const char* format : {"tar", "zip", "7z"}) {
    SCOPED_TRACE(format);
    const std::string out = std::string("conv-") + format, unpacked = std::string("x-") + format;
    fs::create_directory(*dir / out);
    fs::create_directory(*dir / unpacked);
    const Shell converted = shell(dir->path, "$U --convert " + std::string(format) + " 'c/*.ARC' " + out);
    EXPECT_EQ(converted.code, 1) << converted.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(*dir / out), {}), collection.archives);
    // bsdtar reads every converted archive (an argument @FILE takes the members of FILE)
    // into one stream, which a second bsdtar unpacks.
    const Shell read_back = shell(dir->path, "bsdtar -cf - --format pax $(for f in " + out +
                                                 "/*; do printf '@%s ' \"$f\"; done) | bsdtar -xf - -C " + unpacked);
    ASSERT_EQ(read_back.code, 0) << read_back.err;
    EXPECT_EQ(read_back.err, "");
    const Tree got = tree_of(*dir / unpacked);
    EXPECT_EQ(got.size(), extraction.size());
    for (const auto& [name, state] : extraction) {
      const auto found = got.find(name);
      if (found == got.end()) {
        ADD_FAILURE() << "missing " << name;
      } else {
        EXPECT_TRUE(found->second.bytes == state.bytes) << name;
        EXPECT_EQ(found->second.modified, state.modified) << name;
      }
    }
    fs::remove_all(*dir / unpacked);
  }
}

// A standard output whose reader has gone ends the run with exit code 7 in the middle of
// the collection: the archives converted before are whole, no temporary file stays.
TEST_F(CollectionTest, LostStandardOutputLeavesWholeArchivesOnly) {
  const Shell r = shell(dir->path, "mkdir cut; { $U --convert tar 'c/*.ARC' cut 2>/dev/null; echo $? >code; } |"
                                   " head -c 300 >/dev/null; cat code; bsdtar -tf \"$(ls cut/* | tail -1)\" >/dev/null");
  EXPECT_EQ(r.out, "7\n") << r.err;
  EXPECT_EQ(r.code, 0) << "the last output is not a whole tar: " << r.err;
  const std::vector<std::string> names = names_in(*dir / "cut");
  EXPECT_LT(names.size(), std::size_t(collection.archives));
  for (const std::string& name : names) EXPECT_TRUE(name.ends_with(".tar")) << name;
}

// Each field of the listing's member line, split at its blanks (no generated name holds
// one), and what test mode says of each member, against the same fields through jq.
TEST_F(CollectionTest, InventoryAgreesWithListingAndTestMode) {
  const Shell json = shell(dir->path,
                           "$U --json 'c/*.ARC' | jq -r '.members[] | [.name_hex, (.original_size|tostring), "
                           ".method_name, (.packed_size|tostring), (.date // \"-\"), .crc, .verdict] | @tsv'");
  ASSERT_EQ(json.code, 0) << json.err;
  const Shell listing = shell(dir->path, "$U -v 'c/*.ARC'");
  const Shell tested = shell(dir->path, "$U -t 'c/*.ARC'");
  std::istringstream rows(json.out), lines(listing.out);
  std::string row, line;
  int members = 0;
  while (std::getline(rows, row)) {
    std::array<std::string, 7> f;
    std::istringstream cells(row);
    for (std::string& cell : f) std::getline(cells, cell, '\t');
    std::string name;
    for (std::size_t i = 0; i + 1 < f[0].size(); i += 2) name += char(std::stoi(f[0].substr(i, 2), nullptr, 16));
    // The listing's line of this member: the next line that starts with its name.
    while (std::getline(lines, line) && line.rfind(name + " ", 0) != 0) {}
    std::istringstream fields(line.substr(13));
    std::string length, method, size, ratio, date, time, crc;
    fields >> length >> method >> size >> ratio >> date >> time >> crc;
    EXPECT_EQ(length, f[1]) << name;
    EXPECT_EQ(method, f[2]) << name;
    EXPECT_EQ(size, f[3]) << name;
    EXPECT_EQ(crc, f[5]) << name;
    if (f[4] != "-") {  // 1989-07-14T13:37:42 is 07-14-89 13:37:42
      EXPECT_EQ(date, f[4].substr(5, 2) + "-" + f[4].substr(8, 2) + "-" + f[4].substr(2, 2)) << name;
      EXPECT_EQ(time, f[4].substr(11)) << name;
    }
    const std::string verdict = f[6];
    if (verdict == "ok")
      EXPECT_TRUE(contains(tested.out, "Testing: " + name)) << name;
    else if (verdict == "crc" || verdict == "length")
      EXPECT_TRUE(contains(tested.out, "Warning!  file " + name + " fails CRC check.")) << name;
    else
      EXPECT_EQ(verdict, "unknown method") << name;
    EXPECT_EQ(verdict != "ok" && verdict != "unknown method", collection.damaged.count(name) == 1) << name;
    ++members;
  }
  EXPECT_GT(members, 1900);
  // Per archive: its comment, the bytes in front and a missing end mark.
  const Shell archives = shell(dir->path, "$U --json 'c/C0002.ARC' 'c/C0004.ARC' 'c/C0050.ARC' | jq -c "
                                          "'[.comment, .bytes_before, .end_mark, (.errors|length)]'");
  EXPECT_EQ(archives.out, "[\"Collection disk 2\",0,true,0]\n[null,300,true,0]\n[null,0,false,2]\n");
}

// The fixture archives through every format, one archive at a time, against extraction;
// and a tar stream on standard output holds all their members.
TEST_F(CollectionTest, FixtureArchivesConvertToEveryFormat) {
  std::vector<std::string> archives;
  for (const std::string& folder : {kFixtures, std::string(SOURCE_DIR) + "/../shared/fixtures/arc"})
    if (fs::is_directory(folder))
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".arc") archives.push_back(e.path());
  ASSERT_FALSE(archives.empty());
  TempDir work;
  for (const std::string& path : archives) {
    SCOPED_TRACE(path);
    fs::remove_all(work / "ex");
    fs::create_directory(work / "ex");
    const Shell extracted = shell(work.path, "$U -r '" + path + "' ex/");
    const Shell tested = shell(work.path, "$U -t '" + path + "'");
    std::set<std::string> damaged;
    for (const auto& [name, state] : tree_of(work / "ex"))
      if (contains(tested.out, "file " + name + " fails CRC check.")) damaged.insert(name);
    const Tree expected = expected_from_extraction(tree_of(work / "ex"), damaged);
    // The compressed tars differ from tar by their filter alone: one archive shows them.
    std::vector<std::string> formats = {"tar", "zip", "7z"};
    if (path == archives.front()) formats.insert(formats.end(), {"tar.gz", "tar.xz", "tar.zst"});
    for (const std::string& format : formats) {
      fs::remove_all(work / "x");
      fs::create_directory(work / "x");
      const std::string& f = format;
      const Shell converted = shell(work.path, "$U --convert " + f + " '" + path + "' ./; c=$?; bsdtar -xf *." + f +
                                                   " -C x; rm -f *." + f + "; exit $c");
      EXPECT_EQ(converted.code, extracted.code) << format << converted.err;
      EXPECT_TRUE(tree_of(work / "x") == expected) << format;
    }
  }
  std::string all;
  for (const std::string& path : archives) all += " '" + path + "'";
  const Shell stream = shell(work.path, "$U --convert tar" + all + " - | bsdtar -tf - | wc -l");
  EXPECT_TRUE(contains(stream.err, "Converting: ")) << stream.err;
  EXPECT_GT(std::stoi(stream.out), int(archives.size()));
}

// Bad input and bad surroundings: a clear message, the exit code, and in the output
// folder only whole archives.
TEST(Conversion, BadInputLeavesNoPartialOutput) {
  TempDir dir;
  const arc_test::Bytes text = arc_test::english_text(5000, 3);
  arc_test::Member bad = arc_test::member("BAD.TXT", 8, text);
  bad.crc = uint16_t(arc_test::crc16(text) ^ 1);
  const std::vector<arc_test::Member> sound = {arc_test::member("ONE.TXT", 2, text)};
  write_file(dir / "SOUND.ARC", arc_test::write_archive(sound));
  write_file(dir / "DAMAGED.ARC", archive_of({arc_test::member("ONE.TXT", 2, text), bad}));
  arc_test::Bytes cut = archive_of({arc_test::member("ONE.TXT", 2, text), arc_test::member("TWO.TXT", 9, text)});
  cut.resize(29 + 5000 + 10);  // inside the second header
  write_file(dir / "CUT.ARC", cut);
  write_file(dir / "BIG.ARC", archive_of({arc_test::member("BIG.BIN", 2, arc_test::random_bytes(200000, 1))}));
  write_file(dir / "FILE", text_bytes("a file, not a folder"));
  const struct {
    const char* command;
    int code;
    const char* message;
    std::vector<std::string> left;  // in out/
  } cases[] = {
      {"$U --convert tar DAMAGED.ARC out", 1, "UNBALE: Damaged member kept as: BAD.TXT.damaged", {"DAMAGED.tar"}},
      // What comes before the cut goes in; the message names the archive.
      {"$U --convert zip CUT.ARC out", 5, "UNBALE: CUT.ARC - error in archive.", {"CUT.zip"}},
      {"$U --convert tar SOUND.ARC FILE/", 1, "UNBALE: Can't create: FILE/SOUND.tar", {}},
      {"$U --convert tar SOUND.ARC missing/", 1, "UNBALE: Can't create: missing/SOUND.tar", {}},
      {"ulimit -f 100; $U --convert tar SOUND.ARC BIG.ARC out", 7, "UNBALE: Disk full file: out/BIG.tar", {"SOUND.tar"}},
      {"$U --convert tar.bz2 SOUND.ARC out", 1, "UNBALE: Unknown format for --convert: tar.bz2", {}},
      {"$U --convert zip SOUND.ARC -", 1, "needs a folder", {}},
      {"$U --convert 7z NONE.ARC SOUND.ARC out", 3, "UNBALE: Can't find: NONE.ARC", {"SOUND.7z"}},
      // The name searched, as extraction gives it: ".ARC" added, backslashes as "/".
      {"$U --convert tar 'NONE' 'a\\NONE' SOUND.ARC out", 3, "UNBALE: Can't find: NONE.ARC\nUNBALE: Can't find: a/NONE.ARC", {"SOUND.tar"}},
      {"mkdir out/SOUND.tar; $U --convert tar SOUND.ARC out", 1, "UNBALE: Can't create: out/SOUND.tar", {"SOUND.tar"}},
      {"cp SOUND.ARC out/SOUND.tar; $U --convert tar out/SOUND.tar out", 1,
       "UNBALE: Can't create: out/SOUND.tar - it is the archive being converted", {"SOUND.tar"}},
      // A wildcard passes over a FIFO as extraction's does: the run never waits on it.
      {"rm -rf in; mkdir in; cp SOUND.ARC in/; mkfifo in/PIPE.ARC; $U --convert tar 'in/*.ARC' out", 0,
       "Converting: in/SOUND.ARC", {"SOUND.tar"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    const Shell r = shell(dir.path, c.command);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_TRUE(contains(r.out + r.err, c.message)) << r.out << r.err;
    EXPECT_EQ(names_in(dir / "out"), c.left);
  }
  // The damaged member under its mark, the sound one under its name; into the current folder.
  EXPECT_EQ(shell(dir.path, "cd out && $U --convert tar ../DAMAGED.ARC >/dev/null; bsdtar -tf DAMAGED.tar").out,
            "ONE.TXT\nBAD.TXT.damaged\n");
}

// A member too large to be held in memory while it is converted: that archive gives no
// output, the next one is converted.
TEST(Conversion, MemberBeyondTheMemory) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's own reservations exceed any address space limit";
#endif
  TempDir dir;
  // Run-length packing: "A", then 0x90 0xFF again and again, each 254 more of it: 600 MB.
  arc_test::Bytes packed{'A'};
  for (int i = 0; i < 600000000 / 254; ++i) packed.insert(packed.end(), {0x90, 0xFF});
  arc_test::Member huge = arc_test::member("HUGE.DAT", 3, {});
  huge.packed = packed;
  huge.unpacked_size = 600000000;
  write_file(dir / "HUGE.ARC", archive_of({huge}));
  write_file(dir / "SOUND.ARC", archive_of({arc_test::member("ONE.TXT", 2, text_bytes("one"))}));
  fs::create_directory(dir / "out");
  const Shell r = shell(dir.path, "ulimit -v 300000; $U --convert tar HUGE.ARC SOUND.ARC out");
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "UNBALE: Insufficent memory for member: HUGE.DAT")) << r.out;
  EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"SOUND.tar"});
}

// Two members that fit into the memory one at a time but not both at once: while one is
// written the next is read, and when the memory runs short the one written gives its room
// back; both are converted.
TEST(Conversion, MembersHeldOneAtATimeWhenMemoryIsShort) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's own reservations exceed any address space limit";
#endif
  TempDir dir;
  // Run-length packing, 70 MB each: the archive is large enough to be written on a thread.
  std::vector<arc_test::Member> members;
  for (const char* name : {"ONE.DAT", "TWO.DAT"}) {
    arc_test::Bytes packed{uint8_t(name[0])};
    for (int i = 0; i < 70000000 / 254; ++i) packed.insert(packed.end(), {0x90, 0xFF});
    arc_test::Member m = arc_test::member(name, 3, {});
    m.packed = packed;
    m.unpacked_size = 1 + 70000000 / 254 * 254;
    m.crc = arc_test::crc16(arc_test::Bytes(*m.unpacked_size, uint8_t(name[0])));
    members.push_back(m);
  }
  write_file(dir / "TWO.ARC", archive_of(members));
  fs::create_directory(dir / "out");
  const Shell r = shell(dir.path, "ulimit -v 340000; $U --convert tar TWO.ARC out && bsdtar -tvf out/TWO.tar");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, " " + std::to_string(*members[0].unpacked_size) + " ") && contains(r.out, "ONE.DAT\n") && contains(r.out, "TWO.DAT\n")) << r.out;
}

// Ctrl-C while an archive is converted: the program ends at once and leaves neither the
// output nor its temporary file.
TEST(Conversion, BreakLeavesNoOutput) {
  TempDir dir;
  write_file(dir / "BIG.ARC", archive_of({arc_test::member("BIG.BIN", 2, arc_test::random_bytes(30 << 20, 2))}));
  fs::create_directory(dir / "out");
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (dir / "out").c_str(), IN_CREATE), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    exec_unbale({"--convert", "tar", "BIG.ARC", "out"});
  }
  alignas(inotify_event) char event[sizeof(inotify_event) + 256];
  pollfd p{watch, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  ASSERT_GT(::read(watch, event, sizeof event), 0);
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(watch);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{});
}

// The progress bar of many archives: its figures keep their places from one redraw to
// the next, and the time left follows the bytes read.
TEST(Conversion, ProgressFigures) {
  const struct {
    std::size_t archives_done, archives;
    long members;
    int64_t done, total;
    double seconds;
    const char* figures;
  } cases[] = {
      {12, 40, 1650, 3100000, 9800000, 3.1, "  12/40 archives  1650 members  3.1/9.8 MB     0:07 left"},
      {0, 1000, 0, 0, 500000000, 0.5, "  0/1000 archives  0 members  0.0/500.0 MB     -:-- left"},
      {999, 1000, 40000, 500000000, 500000000, 61.0, "  999/1000 archives  40000 members  500.0/500.0 MB     0:00 left"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unbale::collection_figures(c.archives_done, c.archives, c.members, c.done, c.total, c.seconds), c.figures);
  // 80 columns less one, less the 56 of the figures and the brackets: a bar of 21, 6 of them done.
  EXPECT_EQ(progress::fitted_line(3100000, 9800000, unbale::collection_figures(12, 40, 1650, 3100000, 9800000, 3.1), 80),
            "[" + std::string(6, '#') + std::string(15, '.') + "]  12/40 archives  1650 members  3.1/9.8 MB     0:07 left");
}

}  // namespace
