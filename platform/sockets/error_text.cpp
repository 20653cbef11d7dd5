#include "platform/sockets/error_text.h"

#include <cerrno>
#include <cstring>

#include "platform/sockets/bsd.h"
#include "platform/sockets/internal.h"

namespace winsock {
namespace {

// Where several errno values give one number, the one a user most likely met.
constexpr int kPreferred[] = {EACCES, ECONNRESET, EMFILE, ENOBUFS, EHOSTUNREACH, EINPROGRESS};

int ErrnoOf(int wsaError) {
  for (int e : kPreferred)
    if (detail::ErrnoToWsa(e) == wsaError) return e;
  for (int e = 1; e < 200; ++e)
    if (detail::ErrnoToWsa(e) == wsaError) return e;
  return 0;
}

}  // namespace

std::string ErrorText(int wsaError) {
  if (wsaError >= 11001 && wsaError <= 11004) return bsd::LookupErrorText(wsaError);
  if (wsaError == WSAENETDOWN) return std::strerror(ENETDOWN);  // also the layer's catch-all
  int e = ErrnoOf(wsaError);
  return e != 0 ? std::strerror(e) : "error " + std::to_string(wsaError);
}

}  // namespace winsock
