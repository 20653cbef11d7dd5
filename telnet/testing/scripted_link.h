#pragma once
// A connection for tests: the host's bytes are scripted, what the client sends is kept.
#include <string>
#include <vector>

#include "telnet/link.h"

class ScriptedLink : public TelnetLink {
 public:
  // Bytes arrive: like a socket turning readable, they end the idle sleep.
  void HostSends(const std::string& bytes);
  // The host closes after the bytes it sent so far; the client sees it once it has read them.
  void HostCloses() { closing_ = true; }
  // Each send the client made, in order.
  const std::vector<std::string>& sends() const { return sends_; }
  std::string sent() const;

  bool IsOpen() override { return open_; }
  uint16_t Waiting() override;
  void Take(Text& text) override;
  bool IsFinished() override { return !open_; }
  void Send(const Text& text) override;

 private:
  std::string incoming_;
  bool closing_ = false;
  bool open_ = true;
  std::vector<std::string> sends_;
};
