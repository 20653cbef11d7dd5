// The pinned-certificate setting's parser on arbitrary texts: what it takes is
// exactly what its own writing of the fingerprint reads back as (digits in any case).
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tls/fingerprint.h"
#include "tests/fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tls::Fingerprint fp{};
  if (!tls::ParseFingerprint(text, fp)) return 0;
  std::string written = tls::FingerprintText(fp);
  FuzzCheck(written.size() == text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    FuzzCheck(std::toupper(static_cast<unsigned char>(text[i])) == written[i]);
  tls::Fingerprint again{};
  FuzzCheck(tls::ParseFingerprint(written, again) && again == fp);
  return 0;
}
