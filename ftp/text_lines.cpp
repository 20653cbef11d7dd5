/*
 * Converts line ends in both directions; received text may arrive in pieces, so Finish must follow
 * the last Convert or a final CR is lost.
 */
#include "ftp/text_lines.h"

const std::vector<uint8_t>& NetworkToLocalText::Convert(const uint8_t* bytes, std::size_t size) {
  out_.clear();
  for (std::size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    if (heldCr_) {
      heldCr_ = false;
      // "a\r" then "\nb" yields "a" then "\nb"; "\r\r\n" keeps its first CR.
      if (b != '\n') out_.push_back('\r');  // a CR of its own stays
    }
    if (b == '\r')
      heldCr_ = true;
    else
      out_.push_back(b);
  }
  return out_;
}

const std::vector<uint8_t>& NetworkToLocalText::Finish() {
  out_.clear();
  if (heldCr_) out_.push_back('\r');
  heldCr_ = false;
  return out_;
}

void LocalToNetworkText(const uint8_t* bytes, std::size_t size, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n') out.push_back('\r');
    out.push_back(bytes[i]);
  }
}
