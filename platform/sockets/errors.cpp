/*
 * Holds the layer's last error number and translates errno values into Windows Sockets ones.
 * Failing calls store a number through FailWith or FailWithErrno, and WSAGetLastError reads it
 * back.
 */
#include <cerrno>

#include "platform/sockets/internal.h"

namespace winsock {
namespace {
// One variable serves the whole process, not one per thread. Nothing here clears it on success, so
// it has meaning only after a call that reported failure.
int lastError = 0;
}

int WSAGetLastError() { return lastError; }

namespace detail {

void FailWith(int wsaError) { lastError = wsaError; }
void FailWithErrno(int e) { lastError = ErrnoToWsa(e); }

// Several errno values share one number, so the mapping cannot be reversed exactly; ErrorText
// searches it and relies on kPreferred to choose among them.
int ErrnoToWsa(int e) {
  switch (e) {
    case EWOULDBLOCK:  // == EAGAIN
    // A non-blocking connect that has just started gives EINPROGRESS, which Windows Sockets
    // programs expect as WSAEWOULDBLOCK.
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EPERM:
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN:
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAENETDOWN;  // the stack failed in a way Windows Sockets has no word for
  }
}

}  // namespace detail
}  // namespace winsock
