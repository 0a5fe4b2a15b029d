// UTF-8 as the ANSI code page: conversions of non-ASCII text both ways, required sizes,
// buffers that are too small, ill-formed input.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"

namespace {

// "Grüße €" and U+1D11E (a surrogate pair in UTF-16).
const char kUtf8[] = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\xF0\x9D\x84\x9E";
const char16_t kUtf16[] = u"Gr\u00fc\u00dfe \u20ac\U0001D11E";

TEST(Text, RoundTripsNonAsciiThroughEveryAnsiCodePage) {
  for (UINT cp : {CP_ACP, CP_THREAD_ACP, CP_UTF8}) {
    SCOPED_TRACE(cp);
    int wide = MultiByteToWideChar(cp, 0, kUtf8, -1, nullptr, 0);
    ASSERT_EQ(wide, 10);  // nine UTF-16 units and the NUL
    char16_t w[16] = {};
    ASSERT_EQ(MultiByteToWideChar(cp, 0, kUtf8, -1, w, 16), 10);
    EXPECT_EQ(std::u16string(w), kUtf16);

    int bytes = WideCharToMultiByte(cp, 0, kUtf16, -1, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(bytes, static_cast<int>(sizeof kUtf8));
    char n[32] = {};
    ASSERT_EQ(WideCharToMultiByte(cp, 0, kUtf16, -1, n, 32, nullptr, nullptr), bytes);
    EXPECT_STREQ(n, kUtf8);
  }
  // An explicit length counts no NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kUtf8, 4, nullptr, 0), 3);  // "Grü"
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kUtf8, 3, nullptr, 0), 3);  // "Gr" and a cut ü, as U+FFFD
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kUtf16, 3, nullptr, 0, nullptr, nullptr), 4);
}

TEST(Text, TooSmallBufferWritesWholeCharactersAndFails) {
  char16_t w[8];
  std::fill(std::begin(w), std::end(w), u'#');
  SetLastError(0);
  // Eight units hold "Grüße €" (seven) but only half of the surrogate pair of U+1D11E.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kUtf8, static_cast<int>(sizeof kUtf8 - 1), w, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(w[6], u'\u20ac');
  EXPECT_EQ(w[7], u'#');  // never half a pair

  char n[6];
  std::fill(std::begin(n), std::end(n), '#');
  SetLastError(0);
  // "Gr" and "ü" take four bytes; "ß" needs two more, which five bytes do not hold.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kUtf16, -1, n, 5, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(n, 4), "Gr\xC3\xBC");
  EXPECT_EQ(n[4], '#');  // no lead byte of ß without its continuation
}

TEST(Text, IllFormedInput) {
  // A stray continuation byte and a truncated sequence each become U+FFFD.
  const char bad[] = "a\x80" "b\xE2\x82";
  char16_t w[8] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, bad, -1, w, 8), 5);
  EXPECT_EQ(std::u16string(w), u"a\uFFFDb\uFFFD");
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, -1, w, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // Overlong forms and encoded surrogates are ill-formed too.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\xAF", 2, w, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", 3, w, 8), 0);

  // A lone surrogate: U+FFFD in UTF-8, the default character in the ANSI code page.
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  char n[16] = {};
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, n, 16, nullptr, nullptr), 6);
  EXPECT_STREQ(n, "x\xEF\xBF\xBDy");
  BOOL usedDefault = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, lone, -1, n, 16, nullptr, &usedDefault), 4);
  EXPECT_STREQ(n, "x?y");
  EXPECT_TRUE(usedDefault);
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, kUtf16, -1, n, 16, "*", &usedDefault), static_cast<int>(sizeof kUtf8));
  EXPECT_FALSE(usedDefault);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, n, 16, nullptr, nullptr), 0);
}

TEST(Text, RefusedArguments) {
  char16_t w[4];
  char n[4];
  BOOL used;
  int results[] = {
      MultiByteToWideChar(1252, 0, "a", 1, w, 4),
      MultiByteToWideChar(CP_ACP, 0, "a", 0, w, 4),
      MultiByteToWideChar(CP_ACP, 0, nullptr, 1, w, 4),
      MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, w, 4),
      WideCharToMultiByte(CP_UTF8, 0, u"a", 1, n, 4, nullptr, &used),  // no default character in UTF-8
      WideCharToMultiByte(CP_ACP, 0, u"a", 0, n, 4, nullptr, nullptr),
  };
  for (int result : results) EXPECT_EQ(result, 0);
  // The last error is that of the last call; check each on its own.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, w, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, w, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}

TEST(Text, CopiesCutAtCharacterBoundaries) {
  char buf[8];
  // "Grüße": G r ü(2) ß(2) e. Six bytes hold five and the NUL, which would cut ß: "Grü".
  lstrcpynA(buf, kUtf8, 6);
  EXPECT_STREQ(buf, "Gr\xC3\xBC");
  lstrcpynA(buf, kUtf8, 7);
  EXPECT_STREQ(buf, "Gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(lstrlenA(kUtf8), static_cast<int>(sizeof kUtf8 - 1));
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenW(kUtf16), 9);
  EXPECT_EQ(lstrcmpiA("QvFilters", "QVFILTERS"), 0);
  EXPECT_LT(lstrcmpiA("A", "b"), 0);
}

}  // namespace
