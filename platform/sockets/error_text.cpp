#include "platform/sockets/error_text.h"

#include <cerrno>
#include <cstring>

#include "platform/sockets/bsd.h"
#include "platform/sockets/internal.h"

namespace winsock {
namespace {

// A number the layer gave itself: where several errno values give it, the one a
// user most likely met.
constexpr int kPreferred[] = {EACCES, ECONNRESET, EMFILE, ENOBUFS, EHOSTUNREACH, EINPROGRESS, ENOTSOCK};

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
  // The errno the number came from: several give one number (WSAENETDOWN is
  // the catch-all of those Windows Sockets has no word for).
  if (int e = detail::ErrnoOfNumber(wsaError); e != 0) return std::strerror(e);
  if (wsaError == WSAENETDOWN) return std::strerror(ENETDOWN);
  int e = ErrnoOf(wsaError);
  return e != 0 ? std::strerror(e) : "error " + std::to_string(wsaError);
}

}  // namespace winsock
