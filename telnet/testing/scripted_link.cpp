/*
 * Plays the host from memory: scripted bytes wait in one string until taken, and sends are
 * recorded while the link is open.
 */
#include "telnet/testing/scripted_link.h"

#include <algorithm>

#include "platform/wait/wait.h"

std::string ScriptedLink::sent() const {
  std::string all;
  for (const auto& s : sends_) all += s;
  return all;
}

void ScriptedLink::HostSends(const std::string& bytes) {
  incoming_ += bytes;
  idle::Found();
}

uint16_t ScriptedLink::Waiting() {
  if (incoming_.empty() && closing_) open_ = false;
  // The cap keeps a long script from wrapping in 16 bits.
  return static_cast<uint16_t>(std::min<std::size_t>(incoming_.size(), 1024));
}

void ScriptedLink::Take(Text& text) {
  // Checked before the erase below, so the call that takes the last bytes leaves the link open.
  if (incoming_.empty() && closing_) open_ = false;
  std::size_t n = std::min(incoming_.size(), kMaxTextLength);
  text.assign(incoming_, 0, n);
  if (n > 0) idle::Found();  // as the socket layer does: the next yield does not sleep
  incoming_.erase(0, n);
}

void ScriptedLink::Send(const Text& text) {
  if (!open_) return;
  sends_.push_back(text);
  idle::Found();
}
