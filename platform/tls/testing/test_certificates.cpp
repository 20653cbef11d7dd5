/*
 * Makes throwaway P-256 keys and X.509 certificates with OpenSSL and writes them as PEM files into
 * a fresh folder under /tmp. The constructor builds a CA that signs itself and keeps its key and
 * certificate in memory; Issue then signs new certificates with that CA, or with their own key,
 * and returns the paths and the SHA-256 fingerprint. The folder goes with the object, so the files
 * must be used before it is destroyed.
 */
#include "platform/tls/testing/test_certificates.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tls_testing {
namespace {

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("no key");
  return key;
}

// The context lets OpenSSL resolve values that refer to the issuer or subject. X509_add_ext stores
// a copy, so the extension made here is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("bad extension " + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// The caller still has to set the issuer, add extensions and sign. The serial counter is shared by
// the whole process, so certificates from one CA differ in serial.
X509* NewCertificate(const std::string& commonName, EVP_PKEY* key, long from, long to) {
  static long serial = 1;
  X509* cert = X509_new();
  // X.509 counts versions from zero: 2 means v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert), from);
  X509_gmtime_adj(X509_getm_notAfter(cert), to);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

void Write(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  PEM_write_X509(f, cert);
  std::fclose(f);
}

void Write(const std::string& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

bool IsAddress(const std::string& text) {
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

}  // namespace

TestCertificates::TestCertificates() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/tls-certs-XXXXXX";
  dir_ = mkdtemp(pattern);
  EVP_PKEY* key = NewKey();
  X509* ca = NewCertificate("netsuite test CA", key, -3600, 86400);
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  X509_sign(ca, key, EVP_sha256());
  caFile_ = dir_ + "/ca.pem";
  Write(caFile_, ca);
  caKey_ = key;
  caCert_ = ca;
}

TestCertificates::~TestCertificates() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(caKey_));
  X509_free(static_cast<X509*>(caCert_));
  // The overload with an error code reports a failed removal without throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

Issued TestCertificates::Issue(const std::string& file, const std::vector<std::string>& names,
                               long fromSeconds, long toSeconds, bool selfSigned) {
  EVP_PKEY* key = NewKey();
  X509* cert = NewCertificate(names.empty() ? "nobody" : names.front(), key, fromSeconds, toSeconds);
  X509* issuer = selfSigned ? cert : static_cast<X509*>(caCert_);
  X509_set_issuer_name(cert, X509_get_subject_name(issuer));
  std::string alt;
  for (const std::string& n : names) alt += (alt.empty() ? "" : ",") + std::string(IsAddress(n) ? "IP:" : "DNS:") + n;
  if (!alt.empty()) AddExtension(cert, issuer, NID_subject_alt_name, alt);
  AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
  // Signing comes last, because the signature covers the names, dates and extensions set above.
  X509_sign(cert, selfSigned ? key : static_cast<EVP_PKEY*>(caKey_), EVP_sha256());
  Issued issued{dir_ + "/" + file + ".pem", dir_ + "/" + file + ".key", {}};
  Write(issued.certFile, cert);
  Write(issued.keyFile, key);
  unsigned int length = 0;
  X509_digest(cert, EVP_sha256(), issued.fingerprint.data(), &length);
  X509_free(cert);
  EVP_PKEY_free(key);
  return issued;
}

}  // namespace tls_testing
