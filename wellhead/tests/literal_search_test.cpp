#include "wellhead/literal_search.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// The first place the needle lies whole inside [from, to), as a plain search finds it: with
// the vectors and without, where its rare bytes repeat, where a candidate runs past `to`,
// and in the last bytes of the text (past the vectors' reach).
TEST(LiteralSearchTest, FindsTheFirstWholePlace) {
  std::string text = "\n";
  for (int i = 0; i < 400; ++i) text += "gcc-" + std::to_string(i * 7919 % 10007) + (i % 4 ? ".tar.gz\n" : ".zip\n");
  text += "zzqzz\nqq\nend-zq";
  uint64_t counts[256] = {};
  for (unsigned char c : text) ++counts[c];
  const char* needles[] = {"zq", "q", "qq", "zzq", "zz", "gcc-1", ".zip\ngcc-7", "ip", "5.tar", "end-zq",
                           "d-z", "nowhere", "gcc-7919.tar.gz", "\nqq\n", "zqz"};
  for (std::string_view needle : needles) {
    for (bool vectors : {true, false}) {
      LiteralSearch search(needle, counts, vectors);
      for (std::size_t from : {std::size_t(0), std::size_t(1), std::size_t(777), text.size() - 40, text.size() - 5}) {
        for (std::size_t to : {text.size(), text.size() - 1, from + 40, from + 3}) {
          if (to > text.size() || to < from) continue;
          std::size_t expected = std::string_view(text).substr(0, to).find(needle, from);
          EXPECT_EQ(search.Find(text, from, to), expected)
              << needle << " in [" << from << ", " << to << ") vectors " << vectors;
        }
      }
    }
  }
}

}  // namespace
