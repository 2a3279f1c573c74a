// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// Writes the seed inputs of every fuzz target into <folder>/<target>/: small archives
// and packed streams made with the tests' archive writer, and painter files.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/picture_files.h"
#include "unbale/tests/support/arc_writer.h"

namespace {

using arc_test::Bytes;

// Builds every seed in memory and writes it as root/target/name. main sets root first, as all the
// builders write below it; the builders do not depend on each other and can run in any order. Some
// seeds are whole archives or painter files, others put control bytes in front of packed data, in
// the layout their target takes apart. Many are damaged or contradictory on purpose, so that a
// target starts with refused input as well as good input.
std::string root;

// Makes one folder level only, so root must already be there. Later seeds of the same target find
// the folder made and just add their file.
void seed(const std::string& target, const std::string& name, const Bytes& data) {
  const std::string dir = root + "/" + target;
  ::mkdir(dir.c_str(), 0755);
  arc_test::write_file(dir + "/" + name, data);
}

Bytes text(std::size_t n, uint32_t seed_value) { return arc_test::english_text(n, seed_value); }

// Puts 49 bytes between two texts: a run of 40, a run of three 0x90, then six bytes holding the
// x86 instructions int 13h and int 26h, which give a scan for disk calls something to find.
// with_runs(300) asks for two texts of 150.
Bytes with_runs(std::size_t n) {
  Bytes b = text(n / 2, 7);
  b.insert(b.end(), 40, 'x');
  b.insert(b.end(), 3, 0x90);
  b.insert(b.end(), {0xCD, 0x13, 0x00, 0xCD, 0x26, 0x01});
  Bytes more = text(n / 2, 8);
  b.insert(b.end(), more.begin(), more.end());
  return b;
}

// The control bytes of the decoder targets: the method bit, the bytes behind the member,
// and the member's bytes (in 16s) in the block read with its header.
Bytes prefixed(uint8_t first, const Bytes& stream, std::size_t trailing = 0, uint8_t in_first_block = 4) {
  // Bit 0 is the method bit and the count of trailing bytes sits above it: first 1 with trailing 5
  // gives 1 | 10 = 0x0B. So first must be 0 or 1, and trailing at most 127 to fit the byte.
  Bytes b{uint8_t(first | (trailing << 1)), in_first_block};
  b.insert(b.end(), stream.begin(), stream.end());
  // The trailing bytes begin with 0x1A, the mark of an ARC header, then count up: five of them are
  // 1A 01 02 03 04.
  for (std::size_t i = 0; i < trailing; ++i) b.push_back(i == 0 ? 0x1A : uint8_t(i));
  return b;
}

void archives() {
  const Bytes small = with_runs(300);
  std::vector<arc_test::Member> every;
  // Method 7 is not in this list; the mixed archive below has a member with it.
  for (int method : {1, 2, 3, 4, 5, 6, 8, 9})
    every.push_back(arc_test::member("M" + std::to_string(method) + ".TXT", method, small));
  const Bytes all = arc_test::write_archive(every);

  arc_test::ArchiveOptions commented;
  commented.comment = "A COMMENT";
  commented.password = "KEY";
  // The lead holds a 0x1A of its own, with 0xFF where a header has its method, so the search for
  // the first header meets a mark too early.
  commented.prefix = {'M', 'Z', 0x1A, 0xFF, 0x00};
  std::vector<arc_test::Member> some = {arc_test::member("A.C", 4, text(200, 3)),
                                        arc_test::member("B.C", 10, text(50, 4)),
                                        arc_test::member("C.C", 7, text(50, 5)),
                                        arc_test::member("TWELVECHARSX", 8, text(400, 6))};
  some[1].name_tail = {'%'};
  // A fixed value in place of the one belonging to the member's text.
  some[3].crc = 0x1234;
  const Bytes mixed = arc_test::write_archive(some, commented);

  arc_test::ArchiveOptions no_end;
  no_end.end_mark = false;
  const Bytes cut = arc_test::write_archive(std::vector{arc_test::member("X", 2, text(64, 9))}, no_end);
  // Half the bytes, wherever that falls, so the archive stops without its end mark.
  Bytes truncated(all.begin(), all.begin() + long(all.size() / 2));
  // An end mark alone: an archive with no members.
  const Bytes empty{0x1A, 0x00};

  std::vector<arc_test::Member> paths;
  // Names that climb out of a folder, start at the root, name a drive or hold wildcards. The plain
  // OK.TXT comes last, so a run that gets past the others still has an ordinary member.
  for (const char* name : {"../EVIL", "/tmp/X", "..", ".", "A\\B", "C:BOOT", "SUB/FILE", "*.*", "OK.TXT"})
    paths.push_back(arc_test::member(name, 2, text(20, 1)));
  arc_test::ArchiveOptions fuzz_key;
  fuzz_key.password = "FUZZ";  // the extract target's password
  seed("unbale_extract_fuzz", "path_names.arc", arc_test::write_archive(paths, fuzz_key));
  seed("unbale_extract_fuzz", "every_method_key.arc", arc_test::write_archive(every, fuzz_key));

  for (const char* target : {"unbale_test_fuzz", "unbale_list_fuzz", "unbale_header_fuzz"}) {
    seed(target, "every_method.arc", all);
    seed(target, "mixed.arc", mixed);
    seed(target, "no_end_mark.arc", cut);
    seed(target, "truncated.arc", truncated);
    seed(target, "empty.arc", empty);
  }
  seed("unbale_test_fuzz", "circular_crunch.arc",
       arc_test::write_archive(std::vector{[] {
         arc_test::Member m = arc_test::member("LOOP", 5, {});
         // The member is made from empty data and only its packed bytes are exchanged, so the
         // stream does not match what the member was made from.
         m.packed = arc_test::circular_hashed_stream();
         return m;
       }()}));

  arc_test::ArchiveOptions note;
  note.comment = "THE COMMENT OF THIS ARCHIVE";
  seed("unbale_comment_fuzz", "comment.arc", arc_test::write_archive(std::vector{arc_test::member("N", 2, text(80, 2))}, note));
  // The comment is the same as in comment.arc; the member is what grows, from a text of 80 to one
  // of 1,500.
  seed("unbale_comment_fuzz", "long_comment.arc", arc_test::write_archive(std::vector{arc_test::member("N", 2, text(1500, 2))}, note));
  seed("unbale_comment_fuzz", "mixed.arc", mixed);
  seed("unbale_comment_fuzz", "short.arc", empty);
}

void streams() {
  // One plain text goes through all the packers, apart from the binary, circular and long seeds.
  // Where a target has two methods, bit 0 picks between them.
  const Bytes t = with_runs(500);
  seed("unbale_stored_fuzz", "stored", prefixed(0, t));
  seed("unbale_stored_fuzz", "packed", prefixed(1, arc_test::rle_encode(t)));
  seed("unbale_stored_fuzz", "packed_trailing", prefixed(1, arc_test::rle_encode(t), 5, 0));
  seed("unbale_squeeze_fuzz", "squeezed", prefixed(0, arc_test::squeeze(t)));
  seed("unbale_squeeze_fuzz", "squeezed_trailing", prefixed(0, arc_test::squeeze(t), 6, 1));
  seed("unbale_squeeze_fuzz", "squeezed_binary", prefixed(0, arc_test::squeeze(arc_test::random_bytes(300, 4))));
  seed("unbale_crunch_fuzz", "crunched5", prefixed(0, arc_test::crunch_hashed(t, false)));
  seed("unbale_crunch_fuzz", "crunched6", prefixed(1, arc_test::crunch_hashed(t, true)));
  seed("unbale_crunch_fuzz", "circular", prefixed(0, arc_test::circular_hashed_stream()));
  seed("unbale_dynamic_fuzz", "crunched8", prefixed(0, arc_test::crunch_dynamic(t, 12)));
  seed("unbale_dynamic_fuzz", "squashed9", prefixed(1, arc_test::crunch_dynamic(t, 13)));
  arc_test::DynamicOptions clears;
  clears.clear_every = 50;
  // Three trailing bytes with the method bit set make the first control byte 1 | 6 = 7.
  seed("unbale_dynamic_fuzz", "squashed9_clears", prefixed(1, arc_test::crunch_dynamic(t, 13, clears), 3));
  seed("unbale_dynamic_fuzz", "crunched8_long", prefixed(0, arc_test::crunch_dynamic(text(6000, 11), 12)));
}

// Inputs of the target that holds every method's fast and plain decoders side by side:
// the control bytes (method, password length, the header's length, the block limit), the
// password, then the packed data combined with it. The long texts give members large
// enough for every fast path (the wide squeeze table wants 4,096 packed bytes).
void decoder_streams() {
  // The input carries the position in this list, not the method number: method 9 goes in as 6.
  // Changing the order changes what each first byte selects, and the loop's bound of 7 must match
  // the list's length.
  const int methods[] = {2, 3, 4, 5, 6, 8, 9};
  const std::string key = "PASS";
  for (uint8_t index = 0; index < 7; ++index) {
    for (std::size_t size : {600, 12000}) {
      const Bytes data = size < 1000 ? with_runs(size) : text(size, uint32_t(20 + index));
      const Bytes packed = arc_test::encode(methods[index], data);
      struct Variant {
        const char* name;
        bool password;
        uint32_t length;  // 0xFFFFFF: unknown
        uint8_t block;
      };
      // The lengths also cover a header that disagrees with the data: a third of the real length,
      // and the unknown value. Each of the 7 methods gets 2 sizes times 4 variants, 56 seeds in
      // all.
      const Variant variants[] = {
          {"whole", false, uint32_t(data.size()), 0},
          {"small_block", false, uint32_t(data.size()), 3},
          {"cut_password", true, uint32_t(data.size() / 3), 40},
          {"unknown_length", false, 0xFFFFFF, 200},
      };
      for (const Variant& v : variants) {
        // The length takes three bytes, lowest first: 12,000 (0x2EE0) becomes E0 2E 00.
        Bytes b{index, uint8_t(v.password ? key.size() : 0), uint8_t(v.length), uint8_t(v.length >> 8),
                uint8_t(v.length >> 16), v.block};
        if (v.password) b.insert(b.end(), key.begin(), key.end());
        // The password repeats over the packed bytes from their first one, so bytes 0 and 4 are
        // both combined with 'P'. The control bytes and the password itself stay plain.
        for (std::size_t i = 0; i < packed.size(); ++i)
          b.push_back(v.password ? uint8_t(packed[i] ^ key[i % key.size()]) : packed[i]);
        // The file name shows the method number, not the index, as in m5_600_cut_password.
        seed("unbale_decoder_fuzz", "m" + std::to_string(methods[index]) + "_" + std::to_string(size) + "_" + v.name, b);
      }
    }
  }
}

// Command lines of the whole-program target: the arguments, each ended by a 0 byte, a
// second 0 byte, the answers, two 0 bytes, then the archive F.ARC.
void command_lines() {
  const Bytes archive = arc_test::write_archive(
      std::vector{arc_test::member("EXISTS.TXT", 8, text(300, 4)), arc_test::member("Q:R.TXT", 9, text(200, 5))});
  struct Line {
    const char* name;
    std::vector<std::string> arguments;
    std::string answers;
  };
  // A and B are archives the target puts in its folder, and F is the one appended here. B holds
  // EXISTS.TXT, which is already in that folder, so the question lines come with answers.
  const Line lines[] = {
      {"extract", {"A"}, ""},
      {"test_all", {"-t", "*"}, ""},
      {"list_wide", {"-vv", "?.ARC", "*.*"}, ""},
      {"names_and_list", {"-r", "A", "P/R.SUB", "@L.LST", "out/"}, ""},
      {"colon_folder", {"A", "out:"}, ""},
      {"question", {"B", "*.TXT"}, "xYn"},
      {"question_no", {"B"}, "n"},
      {"newer", {"-n", "*", "out"}, ""},
      {"console_paged", {"-cm", "A"}, "  \r\x1B"},
      {"printer", {"-p", "A", "ONE.TXT"}, ""},
      {"password_scan", {"-bgKEY", "F", "Q*"}, "y"},
      {"fifo", {"-t", "FIFO"}, ""},
      {"quiet", {"-Q", "-t", "F.ARC"}, ""},
      {"zz", {"-zz"}, ""},
      {"help", {}, ""},
  };
  for (const Line& l : lines) {
    Bytes b;
    for (const std::string& a : l.arguments) {
      b.insert(b.end(), a.begin(), a.end());
      b.push_back(0);
    }
    // Together with the 0 byte of the last argument this makes the pair that ends the arguments:
    // "-t" and "*" become 2D 74 00 2A 00 00.
    b.push_back(0);
    b.insert(b.end(), l.answers.begin(), l.answers.end());
    b.insert(b.end(), {0, 0});
    b.insert(b.end(), archive.begin(), archive.end());
    seed("unbale_command_fuzz", l.name, b);
  }
}

// An image block of w x h pixels in the interface's layout, padded to record bytes.
Bytes image_block(int w, int h, std::size_t record, uint8_t seed_value) {
  // Width and height are stored less one, low byte first: 640 x 70 gives 7F 02 45 00.
  Bytes b{uint8_t((w - 1) & 0xFF), uint8_t((w - 1) >> 8), uint8_t((h - 1) & 0xFF), uint8_t((h - 1) >> 8)};
  // A row is four planes of whole bytes. For 17 x 3 a plane's row takes 3 bytes, so the image is 3
  // * 4 * 3 = 36 bytes behind the 4 of the header.
  const std::size_t pixels = std::size_t(h) * 4 * ((w + 7) / 8);
  for (std::size_t i = 0; i < pixels; ++i) b.push_back(uint8_t((i * 37 + seed_value) >> 3));
  // resize() would also cut, so record must be at least the header and the pixels together.
  b.resize(record, 0);
  return b;
}

void painter_files() {
  Bytes picture;
  // Five strips of 70 lines make up the 350 lines of the screen.
  for (int k = 0; k < 5; ++k) {
    Bytes r = image_block(640, 70, formats::kPictureRecordBytes, uint8_t(k));
    picture.insert(picture.end(), r.begin(), r.end());
  }
  seed("picture_fuzz", "full.mgr", picture);
  seed("picture_fuzz", "short.mgr", Bytes(picture.begin(), picture.begin() + 1000));
  Bytes odd = image_block(17, 3, 300, 5);
  seed("picture_fuzz", "small_block.mgr", odd);
  // Both sizes are at the most their fields can hold, with only three bytes of image behind them.
  seed("picture_fuzz", "huge_header.mgr", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});

  formats::Parameters p{-0.7, -1.2, 2.3, 1.2, 32};
  const auto normal = formats::encode_parameters(p);
  seed("parameter_fuzz", "default.mdt", Bytes(normal.begin(), normal.end()));
  formats::Parameters huge{-1e37, -1e30, 1e38, 1e36, 200};
  const auto big = formats::encode_parameters(huge);
  seed("parameter_fuzz", "huge.mdt", Bytes(big.begin(), big.end()));
  // The first corner lies beyond the second in both directions, and the depth is negative.
  formats::Parameters flipped{2.0, 1.0, -2.0, -1.0, -5};
  const auto f = formats::encode_parameters(flipped);
  seed("parameter_fuzz", "flipped.mdt", Bytes(f.begin(), f.end()));
  seed("parameter_fuzz", "short.mdt", Bytes(normal.begin(), normal.begin() + 10));

  // A size byte of 16, then the 16 colours. The seeds below vary this with a size of 255 and with
  // a file that ends after two colours.
  Bytes palette{16, 0, 49, 17, 33, 1, 9, 41, 57, 25, 11, 59, 31, 43, 15, 13, 29};
  seed("palette_fuzz", "default.pal", palette);
  seed("palette_fuzz", "odd.pal", Bytes{255, 0xFF, 0x80, 64, 127, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  seed("palette_fuzz", "short.pal", Bytes{4, 1, 2});

  Bytes icons;
  for (int k = 0; k < 5; ++k) {
    Bytes r = image_block(formats::kIconWidth, formats::kIconHeight, formats::kIconRecordBytes,
                          uint8_t(k));
    icons.insert(icons.end(), r.begin(), r.end());
  }
  seed("icon_fuzz", "koldar.spr", icons);
  Bytes wide = icons;
  // The first icon's header now claims 0x027F + 1 = 640 by 0x015D + 1 = 350 pixels, the whole
  // screen, while its record keeps the length of an icon.
  wide[0] = 0x7F;
  wide[1] = 0x02;
  wide[2] = 0x5D;
  wide[3] = 0x01;
  seed("icon_fuzz", "claims_screen.spr", wide);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
    return 2;
  }
  // Set before any builder runs. Only the last level of the path is made, so its parent has to
  // exist.
  root = argv[1];
  ::mkdir(root.c_str(), 0755);
  archives();
  streams();
  decoder_streams();
  command_lines();
  painter_files();
  return 0;
}
