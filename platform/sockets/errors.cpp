/*
 * Keeps the last Windows Sockets error and translates errno values into such numbers. A failed
 * system call comes in through FailWithErrno, an error the layer decides on itself through
 * FailWith; both set lastError and update errnoOf. ErrorText later asks ErrnoOfNumber for the
 * errno behind a number to find the fitting words.
 */
#include <array>
#include <cerrno>

#include "platform/sockets/internal.h"

namespace winsock {
namespace {

int lastError = 0;

// Beside each number, the errno it last stood for (0: the layer's own). Several
// errno values give one number, so its text is the errno's, not the number's.
constexpr int kFirstNumber = 10000, kLastNumber = 11004;
std::array<int, kLastNumber - kFirstNumber + 1> errnoOf{};

// Guards each access to errnoOf: numbers outside the range, such as 0 for "no error", are neither
// noted nor looked up.
bool Numbered(int wsaError) { return wsaError >= kFirstNumber && wsaError <= kLastNumber; }

void NoteErrno(int wsaError, int e) {
  if (Numbered(wsaError)) errnoOf[wsaError - kFirstNumber] = e;
}

}  // namespace

int WSAGetLastError() { return lastError; }
void WSASetLastError(int error) { detail::FailWith(error); }

namespace detail {

void FailWith(int wsaError) {
  lastError = wsaError;
  // Clears any errno noted earlier for this number, which would otherwise lend its text to an
  // unrelated failure.
  NoteErrno(wsaError, 0);
}

void FailWithErrno(int e) { lastError = NumberForErrno(e); }

// Translates and notes the errno but leaves lastError alone. The newest errno replaces the older
// one: after ECONNRESET and then EPIPE, both WSAECONNRESET, ErrnoOfNumber gives EPIPE.
int NumberForErrno(int e) {
  int wsaError = ErrnoToWsa(e);
  NoteErrno(wsaError, e);
  return wsaError;
}

int ErrnoOfNumber(int wsaError) { return Numbered(wsaError) ? errnoOf[wsaError - kFirstNumber] : 0; }

int ErrnoToWsa(int e) {
  switch (e) {
    case EWOULDBLOCK:  // == EAGAIN
    // A connect under way on a non-blocking socket is reported as WSAEWOULDBLOCK, as Windows
    // Sockets does.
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
    // An errno of 0 lands here too, so translate only after a call has failed.
    default: return WSAENETDOWN;  // the stack failed in a way Windows Sockets has no word for
  }
}

}  // namespace detail
}  // namespace winsock
