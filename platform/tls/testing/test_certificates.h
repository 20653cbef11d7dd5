#pragma once
// Certificates made for a test in a folder of its own: a CA, and keys with certificates
// that it (or the certificate itself) signs, for given names and addresses and dates.
#include <string>
#include <vector>

#include "platform/tls/fingerprint.h"

namespace tls_testing {

struct Issued {
  std::string certFile, keyFile;
  tls::Fingerprint fingerprint;
};

class TestCertificates {
 public:
  TestCertificates();  // makes the folder and the CA
  ~TestCertificates();
  const std::string& caFile() const { return caFile_; }
  // names: DNS names and IP addresses (in their text form) for the subjectAltName;
  // the validity from `fromSeconds` to `toSeconds` relative to now.
  Issued Issue(const std::string& file, const std::vector<std::string>& names,
               long fromSeconds = -3600, long toSeconds = 86400, bool selfSigned = false);

 private:
  std::string dir_, caFile_;
  void* caKey_ = nullptr;
  void* caCert_ = nullptr;
};

}  // namespace tls_testing
