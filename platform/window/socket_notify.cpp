#include "platform/window/socket_notify.h"

#include <FL/Fl.H>
#include <poll.h>

#include <map>

#include "platform/sockets/winsock.h"
#include "platform/wait/wait.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"

namespace win {
namespace {

struct Notification {
  HWND window;
  unsigned message;
};

std::map<int, Notification>& Watched() {
  static std::map<int, Notification> watched;
  return watched;
}

void Cancel(int fd) {
  if (Watched().erase(fd)) Fl::remove_fd(fd);
}

void Readable(int fd, void*) {
  auto it = Watched().find(fd);
  if (it == Watched().end()) return;
  Notification n = it->second;
  // The notification's parameters: the socket, and the event in the low word.
  if (!SendMessage(n.window, n.message, uintptr_t(fd), MakeLong(uint16_t(winsock::FD_READ), 0)))
    Cancel(fd);
}

bool AsyncSelect(winsock::SOCKET s, HWND window, unsigned message, long events) {
  Cancel(s);
  if (events == 0) return true;
  if (!FindWindow(window)) return false;
  Watched()[s] = {window, message};
  // Data to read is the only event the programs ask for.
  if (events & winsock::FD_READ) Fl::add_fd(s, FL_READ, Readable);
  return true;
}

}  // namespace

void InstallSocketNotification() { winsock::SetAsyncSelectHandler(AsyncSelect); }

void WantNotifiedSockets() {
  for (const auto& [fd, n] : Watched()) idle::Want(fd, POLLIN);
}

}  // namespace win
