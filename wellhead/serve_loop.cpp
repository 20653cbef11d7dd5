#include "wellhead/serve_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "wellhead/index_store.h"
#include "wellhead/name_index.h"

namespace {

constexpr int kExitResource = 5;
constexpr int kReceiveBatch = 32;     // datagrams per recvmmsg
constexpr int kReceivePerRound = 512; // then the queue gets its turn
constexpr int64_t kAnswerSliceMs = 20;
constexpr int kSocketBuffer = 4 << 20;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Closes a descriptor however the loop ends.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

std::unique_ptr<NameIndex> LoadIndex(const std::string& path, std::string& error) {
  IndexStore store;
  if (!store.Open(path, false, error)) return nullptr;
  auto index = std::make_unique<NameIndex>();
  if (!index->Load(store, error)) return nullptr;
  return index;
}

void SendAll(int fd, std::vector<OutgoingDatagram>& out) {
  for (const OutgoingDatagram& d : out) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(d.to.address);
    to.sin_port = htons(d.to.port);
    // A datagram the kernel has no room for is lost like any other; the client resends.
    sendto(fd, d.bytes.data(), d.bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
  }
  out.clear();
}

}  // namespace

int RunServer(const ServeOptions& options, std::ostream& log, std::ostream& err) {
  // The signals wait for the loop from the start: a SIGHUP while the index loads must not
  // end the server.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  std::string error;
  std::unique_ptr<NameIndex> index = LoadIndex(options.database, error);
  if (!index) {
    err << "wellhead: " << error << std::endl;
    return kExitResource;
  }
  Descriptor signalFd{signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC)};
  Descriptor sock{socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(options.listen.address);
  address.sin_port = htons(options.listen.port);
  std::string where = EndpointText(options.listen);
  if (signalFd.fd < 0 || sock.fd < 0 ||
      bind(sock.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    err << "wellhead: cannot listen on " << where << ": " << std::strerror(errno) << std::endl;
    return kExitResource;
  }
  // The port actually bound, for --listen ADDR:0.
  socklen_t addressLength = sizeof address;
  if (getsockname(sock.fd, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0)
    where = EndpointText({ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)});
  int buffer = kSocketBuffer;
  setsockopt(sock.fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  setsockopt(sock.fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);

  ArchieService service(options.service, log);
  service.SetIndex(index.get());
  ArdpServer server(options.limits, service);
  log << "wellhead serving " << index->entryCount() << " entries (" << index->nameCount()
      << " names) on " << where << std::endl;

  // One extra byte shows a datagram longer than any the protocol allows.
  std::vector<std::array<uint8_t, kArdpMaxDatagram + 1>> buffers(kReceiveBatch);
  std::vector<mmsghdr> messages(kReceiveBatch);
  std::vector<iovec> vectors(kReceiveBatch);
  std::vector<sockaddr_in> sources(kReceiveBatch);
  std::vector<OutgoingDatagram> out;

  for (;;) {
    int64_t now = NowMs();
    int64_t wake = server.Tick(now, out);
    SendAll(sock.fd, out);
    timespec timeout{0, 0};
    timespec* wait = &timeout;
    if (!server.HasQueued()) {
      if (wake < 0) {
        wait = nullptr;
      } else {
        int64_t ms = std::max<int64_t>(0, wake - now);
        timeout = {time_t(ms / 1000), long(ms % 1000) * 1000000};
      }
    }
    // The query lines of the round go out together, after the replies, not one write each.
    log.flush();
    pollfd fds[2] = {{sock.fd, POLLIN, 0}, {signalFd.fd, POLLIN, 0}};
    if (ppoll(fds, 2, wait, nullptr) < 0 && errno != EINTR) {
      err << "wellhead: poll: " << std::strerror(errno) << std::endl;
      return kExitResource;
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info;
      while (read(signalFd.fd, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGHUP) {
          std::unique_ptr<NameIndex> fresh = LoadIndex(options.database, error);
          if (fresh) {
            index = std::move(fresh);
            service.SetIndex(index.get());
            log << "reloaded: " << index->entryCount() << " entries (" << index->nameCount()
                << " names)" << std::endl;
          } else {
            err << "wellhead: reload failed, keeping the index held: " << error << std::endl;
          }
        } else {
          log << "wellhead stopping" << std::endl;
          return 0;
        }
      }
    }
    if (fds[0].revents & POLLIN) {
      for (int round = 0; round < kReceivePerRound / kReceiveBatch; ++round) {
        for (int i = 0; i < kReceiveBatch; ++i) {
          vectors[i] = {buffers[i].data(), buffers[i].size()};
          messages[i] = {};
          messages[i].msg_hdr.msg_iov = &vectors[i];
          messages[i].msg_hdr.msg_iovlen = 1;
          messages[i].msg_hdr.msg_name = &sources[i];
          messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        }
        int got = recvmmsg(sock.fd, messages.data(), kReceiveBatch, MSG_DONTWAIT, nullptr);
        if (got <= 0) break;
        now = NowMs();
        for (int i = 0; i < got; ++i) {
          Endpoint from{ntohl(sources[i].sin_addr.s_addr), ntohs(sources[i].sin_port)};
          std::size_t length = messages[i].msg_len;
          if (messages[i].msg_hdr.msg_flags & MSG_TRUNC) length = kArdpMaxDatagram + 1;
          server.Receive(from, buffers[i].data(), length, now, out);
        }
        SendAll(sock.fd, out);
        if (got < kReceiveBatch) break;
      }
    }
    int64_t sliceStart = NowMs();
    while (server.HasQueued() && NowMs() - sliceStart < kAnswerSliceMs) {
      server.AnswerNext(NowMs(), out);
      SendAll(sock.fd, out);
    }
  }
}
