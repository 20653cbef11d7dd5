#pragma once
// A certificate's SHA-256 fingerprint as users see it: "SHA256:AB:CD:..." (the form
// `openssl x509 -fingerprint -sha256` prints its value in), for pinning a certificate.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tls {

using Fingerprint = std::array<uint8_t, 32>;

// "SHA256:" (in any case) and 32 hexadecimal bytes, separated by colons; the digits
// in either case. False for anything else.
bool ParseFingerprint(std::string_view text, Fingerprint& out);
// "SHA256:" and the bytes in capitals, colon-separated.
std::string FingerprintText(const Fingerprint& fingerprint);

}  // namespace tls
