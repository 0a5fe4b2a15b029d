// Checks the file that `qvhost sample` wrote: a complete content stream with both layouts, every
// section, layers, pens and hyperlinks, and every record and state record of the vector kind;
// and no spool file left in the temporary folder (argv[2]).
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/save/ContentStreamReader.h"

namespace {

// Parses a finished content stream with the test reader and holds it against the fixed content of
// the sample document. Check counts failures instead of stopping, so one run reports everything
// that is wrong, and main turns the count into the exit code. Only bad arguments and a stream that
// does not parse end the run early, since the later checks need the parsed result.
int failures = 0;
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "sample check failed: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means the program was called wrongly, 1 that the sample failed.
  if (argc < 2) {
    std::fprintf(stderr, "usage: qv_save_sample_check FILE [TMPDIR]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // A file that cannot be opened gives an empty vector, which then goes to the parser like any
  // other input.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qvtest::ParsedStream s;
  std::string error;
  if (!qvtest::ParseContentStream(bytes, s, &error)) {
    std::fprintf(stderr, "sample check failed: %s\n", error.c_str());
    return 1;
  }
  // Compared for equality, 0x17 in all, so an extra flag, such as one of the permission bits,
  // fails too.
  Check(s.flags == (0x1u | 0x2u | 0x4u | 0x10u), "header flags: thumbnail, file name, password, entity names");
  // The first operand guards the others, so a missing thumbnail is a reported failure and not a
  // bad access.
  Check(s.thumbnail && s.thumbnail->storedSize > 0 && !s.thumbnail->inflated.empty(), "thumbnail stored");
  Check(s.fileName == std::string("Tower.qvc"), "file name section");
  Check(s.entities && s.entities->size() == 3, "entity name map");
  Check(s.layouts.size() == 2 && s.layouts[0].name == "Ground floor" && s.layouts[1].name == "Roof",
        "two layouts");
  Check(s.pages.size() == 5, "five pages");
  std::set<uint32_t> offsets;
  // The offsets of both layouts go into one set, because the pages are listed without their
  // layout.
  for (const auto& l : s.layouts) offsets.insert(l.offsets.begin(), l.offsets.end());
  for (const auto& p : s.pages) Check(offsets.count(uint32_t(p.offset)) == 1, "every page has its offset");
  // The codes are gathered over all pages, so a record kind may appear in any block.
  std::set<int32_t> codes;
  size_t links = 0;
  for (const auto& p : s.pages) {
    Check(p.layers.size() == 3 && p.pens.size() == 2, "layers and pens on every page");
    links += p.links.size();
    for (const auto& b : p.blocks)
      for (const auto& r : b.records) codes.insert(r.code);
  }
  Check(links >= 3, "hyperlinks");
  // The list has gaps on purpose of the check: codes such as 11, 12 and 73 are not demanded, and
  // finding them is no failure either.
  for (int32_t code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19, 20, 21, 64, 65, 66, 67, 68, 69, 70,
                       71, 72, 74, 75, 76, 77, 78, 79, 80, 81})
    if (!codes.count(code)) {
      std::fprintf(stderr, "sample check failed: no record %d\n", code);
      ++failures;
    }
  // A stream without pages or blocks leaves the pointer null, and the check below reports it
  // instead of indexing an empty vector.
  const bool firstBlock = !s.pages.empty() && !s.pages[0].blocks.empty();
  const auto* everything = firstBlock ? &s.pages[0].blocks[0] : nullptr;
  Check(everything && everything->name == "Everything" && everything->flags == 0x1F && everything->pairs &&
            everything->pairs->size() == 2,
        "the block head with source, handle and attributes");
  if (argc > 2) {
    // With position 0, rfind matches only at the start of the name, so just files whose names
    // begin with qvc count as spool files.
    if (DIR* d = opendir(argv[2])) {
      while (dirent* e = readdir(d)) Check(std::string(e->d_name).rfind("qvc", 0) != 0, "no spool file left");
      closedir(d);
    }
  }
  if (failures == 0) std::printf("sample ok: %zu bytes, %zu pages\n", bytes.size(), s.pages.size());
  return failures == 0 ? 0 : 1;
}
