#pragma once
// Short texts and the text and number helpers every program uses.
#include <cstdint>
#include <string>
#include <string_view>

// A short text: 0 to 255 characters. Operations that would make a longer one cut it.
using Text = std::string;
constexpr std::size_t kMaxTextLength = 255;

// The text a setting lookup gives when the key is absent: one character 255.
extern const Text NotFound;

Text CutText(std::string_view s);  // the first 255 characters of s

Text FirstWord(const Text& s);
Text AfterFirstWord(const Text& s);
Text SplitFirstWord(Text& s);
Text LowerCase(const Text& s);
Text UpperCase(const Text& s);
Text RemoveBlanks(const Text& s);
int32_t TakeLeadingInt(Text& s);
int32_t TextToInt(const Text& s);
Text IntToText(int32_t n);
int32_t MinLong(int32_t a, int32_t b);
int32_t MaxLong(int32_t a, int32_t b);
int32_t ClampLong(int32_t v, int32_t lo, int32_t hi);
Text HexByte(uint8_t value);
Text HexWord(uint16_t value);
int HexDigit(char c);  // a hex digit's value (either case), -1 for any other character
