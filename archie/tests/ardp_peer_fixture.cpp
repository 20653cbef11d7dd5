/*
 * Runs the scripted peer as a child process, reads the lines it prints through a pipe, and drives
 * a query link against it. The constructor waits for the PORT line; later REQUEST and ANSWERED
 * lines may come interleaved, so NextLine sorts them into a queue for each kind and hands out the
 * oldest. The free functions send through the link and collect the status texts or wait for
 * completion. Timeouts run on steady_clock, so they pass in real time while a test holds the fake
 * clock still.
 */
#include "archie/tests/ardp_peer_fixture.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "netlib/address.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  // Two digits make a byte; an odd last digit is left out, so "0a1" gives only 0a.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace

ArdpPeer::ArdpPeer(const std::vector<std::string>& options) {
  int pipeFds[2];
  // On failure port_ stays 0 and pid_ -1, so Started() is false and the destructor has no child to
  // end.
  if (pipe(pipeFds) != 0) return;
  std::vector<std::string> argv = {PYTHON_EXECUTABLE, ARDP_PEER_SCRIPT, "--lifetime", "120"};
  argv.insert(argv.end(), options.begin(), options.end());
  pid_ = fork();
  if (pid_ == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent, which would otherwise run or be written twice.
    _exit(127);
  }
  // While the parent held its own copy of the write end, read() would not report end of file after
  // the child exits.
  close(pipeFds[1]);
  out_ = pipeFds[0];
  if (auto line = NextLine("PORT", 10000)) port_ = uint16_t(std::stoi(*line));
}

ArdpPeer::~ArdpPeer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child, which would otherwise stay behind as a zombie.
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

std::optional<std::string> ArdpPeer::NextLine(const std::string& kind, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A PORT line has no queue: it is returned as soon as it is met, and lines of the two queued
  // kinds read on the way are kept for later calls.
  std::vector<std::string>* queue = kind == "REQUEST" ? &requests_ : kind == "ANSWERED" ? &answers_ : nullptr;
  while (true) {
    if (queue && !queue->empty()) {
      std::string line = queue->front();
      queue->erase(queue->begin());
      return line;
    }
    std::size_t end;
    while ((end = buffer_.find('\n')) != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      std::size_t space = line.find(' ');
      std::string word = line.substr(0, space);
      std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
      if (word == kind && !queue) return rest;
      if (word == "REQUEST") requests_.push_back(rest);
      if (word == "ANSWERED") answers_.push_back(rest);
    }
    if (queue && !queue->empty()) continue;
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count());
    // Checked only after the buffered lines are used up, so a line already read is returned even
    // when no time is left.
    if (left <= 0 || out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return std::nullopt;
    char chunk[65536];
    ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    // A chunk may end in the middle of a line; the rest waits in buffer_ for its newline.
    buffer_.append(chunk, std::size_t(got));
  }
}

std::optional<std::vector<uint8_t>> ArdpPeer::NextRequest(int timeoutMs) {
  auto line = NextLine("REQUEST", timeoutMs);
  if (!line) return std::nullopt;
  return FromHex(*line);
}

std::optional<int> ArdpPeer::NextAnswer(int timeoutMs) {
  auto line = NextLine("ANSWERED", timeoutMs);
  if (!line) return std::nullopt;
  return std::stoi(*line);
}

QueryLink::QueryLink(ArdpTransaction& transaction, uint16_t port) : link(net, transaction) {
  open_ = link.Open(TextToAddress("127.0.0.1"), port);
}

std::vector<Text> ReadWaiting(ArdpLink& link) {
  // A datagram that is too long reads as none, so a few empty reads in a row
  // mean that nothing is left.
  std::vector<Text> statuses;
  for (int empty = 0; empty < 3;) {
    Text status = link.ReceiveStep();
    if (status.empty()) {
      ++empty;
    } else {
      empty = 0;
      statuses.push_back(status);
    }
  }
  return statuses;
}

bool RunQuery(ArdpLink& link, const ArdpTransaction& transaction, int timeoutMs) {
  if (link.PollTransaction() != "query") return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!transaction.complete && std::chrono::steady_clock::now() < deadline) {
    if (link.ReceiveStep().empty()) {
      pollfd p{link.socket.handle, POLLIN, 0};
      // Waits at most 10 ms, so that the deadline is looked at again even if no datagram comes.
      poll(&p, 1, 10);
    }
  }
  return transaction.complete;
}

std::vector<Text> ExchangeOnce(ArdpLink& link, ArdpPeer& peer) {
  if (link.PollTransaction() != "query") return {};
  // ReadWaiting gives up after three empty reads, so it is called only once the peer reports its
  // answer as sent.
  if (!peer.NextAnswer()) return {};
  return ReadWaiting(link);
}
