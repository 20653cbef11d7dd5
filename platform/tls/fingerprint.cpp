/*
 * Converts a 32-byte digest to and from colon-separated hexadecimal text; the reader takes either
 * case and the writer emits capitals, so whatever is written here reads back.
 */
#include "platform/tls/fingerprint.h"

#include <cctype>

namespace tls {
namespace {

constexpr std::string_view kPrefix = "sha256:";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseFingerprint(std::string_view text, Fingerprint& out) {
  // 7 + 95 = 102 characters, as no colon follows the last byte; this keeps every index below in
  // range.
  if (text.size() != kPrefix.size() + 32 * 3 - 1) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != kPrefix[i]) return false;
  std::string_view bytes = text.substr(kPrefix.size());
  Fingerprint parsed{};
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    std::size_t at = i * 3;
    int high = HexDigit(bytes[at]), low = HexDigit(bytes[at + 1]);
    if (high < 0 || low < 0) return false;
    if (i + 1 < parsed.size() && bytes[at + 2] != ':') return false;
    parsed[i] = uint8_t(high * 16 + low);
  }
  // Assigned only after all 32 bytes are read, so a refused text leaves out unchanged.
  out = parsed;
  return true;
}

std::string FingerprintText(const Fingerprint& fingerprint) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "SHA256";
  for (uint8_t b : fingerprint) {
    text += ':';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace tls
