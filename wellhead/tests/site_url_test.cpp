#include "wellhead/site_url.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* text;
  bool ok;
  const char* origin;
  const char* user;
  const char* password;
  uint16_t port;
  const char* path;
};

TEST(SiteUrl, Forms) {
  const Case cases[] = {
      {"ftp://ftp.example.org", true, "ftp://ftp.example.org/", "", "", 21, ""},
      {"ftp://ftp.example.org/", true, "ftp://ftp.example.org/", "", "", 21, ""},
      {"ftp://ftp.example.org:2121/pub//gnu/", true, "ftp://ftp.example.org:2121/pub/gnu", "", "", 2121, "/pub/gnu"},
      // Credentials are used, never stored in the source's name; escapes are decoded.
      {"ftp://joe:s%40cret@127.0.0.1/home%20dir", true, "ftp://127.0.0.1/home dir", "joe", "s@cret", 21, "/home dir"},
      {"ftp://joe@host.test/", true, "ftp://host.test/", "joe", "", 21, ""},
      {"ftps://host.test/pub", true, "ftps://host.test/pub", "", "", 21, "/pub"},
      // What the index could not carry, or a walk could climb out with.
      {"ftp://host.test/pub/../etc", false, "", "", "", 0, ""},
      {"ftp://host.test/a%0Ab", false, "", "", "", 0, ""},
      {"ftp://host.test/a%2", false, "", "", "", 0, ""},
      {"ftp://host.test:0/", false, "", "", "", 0, ""},
      {"ftp://host.test:65536/", false, "", "", "", 0, ""},
      {"ftp://host.test:/", false, "", "", "", 0, ""},
      {"ftp://ho st/", false, "", "", "", 0, ""},
      {"ftp:///pub", false, "", "", "", 0, ""},
      {"ftp://@host.test/", false, "", "", "", 0, ""},
      {"http://host.test/", false, "", "", "", 0, ""},
      {"host.test", false, "", "", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SiteUrl url;
    std::string error;
    ASSERT_EQ(ParseSiteUrl(c.text, url, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(SiteOrigin(url), c.origin);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.password, c.password);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
  }
}

}  // namespace
