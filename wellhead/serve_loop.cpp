/*
 * Serves queries over one UDP socket from several threads that share an index which can be
 * replaced while they run. A receiver thread reads datagrams in batches and hands each to a shard
 * picked by the sender's network; the shard runs its own protocol server and sends replies on the
 * same socket. The main thread loads the index, starts the others, then waits for signals: SIGHUP
 * publishes a freshly loaded index, another one stops the server. Stopping sets a shared flag
 * first and then wakes the sleepers, so that they find it set.
 */
#include "wellhead/serve_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "wellhead/index_store.h"
#include "wellhead/name_index.h"
#include "wellhead/scan_pool.h"
#include "wellhead/send_limiter.h"

namespace {

constexpr int kExitResource = 5;
constexpr int kReceiveBatch = 32;  // datagrams per recvmmsg
// How long a shard goes on answering queued queries before it turns back to its inbox and timers.
constexpr int64_t kAnswerSliceMs = 20;
constexpr int kSocketBuffer = 4 << 20;
constexpr unsigned kMaxThreads = 256;

// The monotonic clock does not jump when the system's time is set, so timeouts and slices worked
// out from it stay right.
int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Closes a descriptor however the server ends.
struct Descriptor {
  // A negative value means nothing is owned, so a failed open can be stored as it is and tested
  // later. Copying is ruled out because two owners would close the same number twice.
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

void Wake(int eventFd) {
  uint64_t one = 1;
  // A counter already raised wakes the reader all the same.
  [[maybe_unused]] ssize_t n = write(eventFd, &one, sizeof one);
}

// Returns null with `error` set by the step that failed. The store lasts only for this call; the
// caller gets an index of its own and can keep the old one if this fails.
std::unique_ptr<NameIndex> LoadIndex(const std::string& path, std::string& error) {
  IndexStore store;
  if (!store.Open(path, false, error)) return nullptr;
  auto index = std::make_unique<NameIndex>();
  if (!index->Load(store, error)) return nullptr;
  return index;
}

// An IPv4 peer on an IPv6 socket (one serving both families) is its mapped address.
socklen_t ToSockaddr(const Endpoint& e, bool v6Socket, sockaddr_storage& storage) {
  // Clearing the whole storage matters below: the first ten bytes of a mapped address must be
  // zero, and so must the scope when none is set.
  storage = {};
  if (!v6Socket) {
    auto& to = reinterpret_cast<sockaddr_in&>(storage);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(e.address);
    to.sin_port = htons(e.port);
    return sizeof to;
  }
  auto& to = reinterpret_cast<sockaddr_in6&>(storage);
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(e.port);
  if (e.v6) {
    std::memcpy(&to.sin6_addr, e.address6.data(), 16);
    to.sin6_scope_id = e.scope;
  } else {
    // Bytes 10 and 11 set to 0xff mark a mapped address; the four IPv4 bytes follow in network
    // order, hence the htonl first.
    to.sin6_addr.s6_addr[10] = to.sin6_addr.s6_addr[11] = 0xff;
    uint32_t address = htonl(e.address);
    std::memcpy(&to.sin6_addr.s6_addr[12], &address, 4);
  }
  return sizeof to;
}

// The reverse of ToSockaddr: ports and IPv4 addresses come back in host order, while the sixteen
// IPv6 bytes are copied as they stand.
Endpoint FromSockaddr(const sockaddr_storage& storage) {
  if (storage.ss_family == AF_INET6) {
    const auto& from = reinterpret_cast<const sockaddr_in6&>(storage);
    std::array<uint8_t, 16> address;
    std::memcpy(address.data(), &from.sin6_addr, 16);
    return Ipv6Endpoint(address, ntohs(from.sin6_port), from.sin6_scope_id);
  }
  const auto& from = reinterpret_cast<const sockaddr_in&>(storage);
  return {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
}

// Room for the one packet-information message either family brings.
constexpr std::size_t kControlSpace = CMSG_SPACE(sizeof(in6_pktinfo));

// The address a received datagram was sent to, from its packet information; zero for a
// multicast one, which is no address to answer from.
std::array<uint8_t, 16> LocalAddress(msghdr& message) {
  std::array<uint8_t, 16> local{};
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info;
      // Copied out rather than read through a cast pointer, as the data of a control message need
      // not be aligned for the structure.
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      if (!IN6_IS_ADDR_MULTICAST(&info.ipi6_addr)) std::memcpy(local.data(), &info.ipi6_addr, 16);
    } else if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      // ipi_spec_dst: the local address a reply goes from (an interface's own for a
      // datagram sent to a broadcast address).
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      // An IPv4 address is kept in mapped form, so one sixteen-byte field does for both families;
      // SendAll takes the last four bytes back out on an IPv4 socket.
      local[10] = local[11] = 0xff;
      std::memcpy(&local[12], &info.ipi_spec_dst, 4);
    }
  }
  return local;
}

// Sends each datagram once and empties `out`, whether or not the kernel took them, so callers can
// go on filling the same vector.
void SendAll(int fd, bool v6Socket, std::vector<OutgoingDatagram>& out) {
  for (const OutgoingDatagram& d : out) {
    sockaddr_storage to;
    // iovec has no const form, but sendmsg only reads through it.
    iovec data{const_cast<char*>(d.bytes.data()), d.bytes.size()};
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = ToSockaddr(d.to, v6Socket, to);
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    // The alignment makes the cast to cmsghdr below valid, and the zeros leave no stray bytes in
    // the padding.
    alignas(cmsghdr) char control[kControlSpace] = {};
    // All zero means that no local address is known; without the control message the kernel picks
    // the source address itself.
    if (d.to.local != std::array<uint8_t, 16>{}) {
      message.msg_control = control;
      cmsghdr* c = reinterpret_cast<cmsghdr*>(control);
      if (v6Socket) {
        // The interface index stays 0, which fixes the source address but leaves the choice of
        // interface to routing.
        in6_pktinfo info{};
        std::memcpy(&info.ipi6_addr, d.to.local.data(), 16);
        c->cmsg_level = IPPROTO_IPV6;
        c->cmsg_type = IPV6_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof info);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        message.msg_controllen = CMSG_SPACE(sizeof info);
      } else {
        in_pktinfo info{};
        std::memcpy(&info.ipi_spec_dst, &d.to.local[12], 4);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof info);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        message.msg_controllen = CMSG_SPACE(sizeof info);
      }
    }
    // A datagram the kernel has no room for is lost like any other; the client resends.
    sendmsg(fd, &message, MSG_DONTWAIT);
  }
  out.clear();
}

unsigned UsableCores() {
  cpu_set_t set;
  // Counts the processors this process may run on, which can be fewer than the machine has. The
  // call fails when the kernel's mask is larger than cpu_set_t, and then the library's count
  // serves, where 0 stands for unknown and becomes 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

// The index every shard answers from. A swap is seen by each shard before the next query it
// answers; the old index goes when the last shard lets go of it.
class IndexSlot {
 public:
  explicit IndexSlot(std::shared_ptr<const NameIndex> index) : index_(std::move(index)) {}
  void Publish(std::shared_ptr<const NameIndex> index) {
    std::lock_guard<std::mutex> lock(mutex_);
    index_ = std::move(index);
    // Raised after the index is replaced, so a shard that sees the new number gets that index or a
    // later one from Get. If a second swap slips in between, the shard merely fetches the same
    // index again at its next check.
    generation_.fetch_add(1, std::memory_order_release);
  }
  uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
  std::shared_ptr<const NameIndex> Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const NameIndex> index_;
  // Starts at 1 while a shard starts from 0, so a shard's first check finds a difference and
  // fetches the index.
  std::atomic<uint64_t> generation_{1};
};

// Standard output shared by the threads: each writes its lines whole.
class SharedLog {
 public:
  explicit SharedLog(std::ostream& out) : out_(out) {}
  void Write(std::ostringstream& lines) {
    // Nothing written since the last call leaves the position at 0, and the lock and the flush are
    // skipped.
    if (lines.tellp() <= 0) return;
    std::string text = lines.str();
    // Emptied for the next round. This happens outside the lock because `lines` belongs to the
    // calling shard; the lock guards only the shared stream.
    lines.str(std::string());
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << text;
    out_.flush();
  }
  void Line(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << std::endl;
  }

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

// One answering thread: its own ARDP server over the clients the receiver hands it.
class Shard {
 public:
  Shard(const ServeOptions& options, const ServerLimits& limits, IndexSlot& slot,
        SharedLog& log, int sock, bool v6Socket, const std::atomic<bool>& stop)
      : options_(options), limits_(limits), slot_(slot), log_(log), sock_(sock),
        v6Socket_(v6Socket), stop_(stop),
        wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  bool ready() const { return wake_.fd >= 0; }
  void Start() { thread_ = std::thread([this] { Run(); }); }
  // Expects the stop flag to be set already: the wake-up ends a sleep without a timeout, and the
  // loop then tests the flag.
  void Join() {
    Wake(wake_.fd);
    if (thread_.joinable()) thread_.join();
  }

  // Called by the receiver: datagrams of a batch, then one wake-up.
  void Hand(const Endpoint& from, const uint8_t* data, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Items hold offsets, not pointers, because the byte string may move as it grows. Datagrams of
    // 40 and 60 bytes into an empty inbox get offsets 0 and 40. The offset must be taken before
    // the append.
    inbox_.push_back({from, uint32_t(inboxBytes_.size()), uint32_t(length)});
    inboxBytes_.append(reinterpret_cast<const char*>(data), length);
  }
  void Notify() { Wake(wake_.fd); }

 private:
  struct Item {
    Endpoint from;
    uint32_t offset;
    uint32_t length;
  };

  // Each round sends what the timers call for, sleeps until a datagram or the next timer, takes
  // over the inbox, then answers queued queries for a slice. The service and the server live on
  // this thread's stack, so they need no lock; only the inbox is shared with the receiver.
  void Run() {
    std::ostringstream lines;
    ArchieService service(options_.service, lines);
    ArdpServer server(limits_, service);
    std::shared_ptr<const NameIndex> held;
    uint64_t generation = 0;
    auto current = [&] {
      if (slot_.generation() == generation) return;
      generation = slot_.generation();
      // `held` keeps this index alive while the service works with a bare pointer to it, even
      // after another has been published.
      held = slot_.Get();
      service.SetIndex(held.get());
    };
    current();
    std::vector<Item> items;
    std::string bytes;
    std::vector<OutgoingDatagram> out;
    while (!stop_.load(std::memory_order_relaxed)) {
      int64_t now = NowMs();
      // Gives the time of the next timer, on the same clock as `now`; a negative value means there
      // is none to wait for.
      int64_t wake = server.Tick(now, out);
      SendAll(sock_, v6Socket_, out);
      timespec timeout{0, 0};
      timespec* wait = &timeout;
      // With queries still queued the timeout stays zero, so ppoll only looks for new datagrams
      // and the answering goes on.
      if (!server.HasQueued()) {
        if (wake < 0) {
          wait = nullptr;
        } else {
          int64_t ms = std::max<int64_t>(0, wake - now);
          // Splits milliseconds into seconds and nanoseconds: 1250 ms becomes 1 s and 250000000
          // ns. A timer already past was raised to 0 above.
          timeout = {time_t(ms / 1000), long(ms % 1000) * 1000000};
        }
      }
      // The query lines of the round go out together, after the replies.
      log_.Write(lines);
      pollfd fd{wake_.fd, POLLIN, 0};
      if (ppoll(&fd, 1, wait, nullptr) > 0) {
        uint64_t count;
        // Reading sets the counter back to zero, and must come before the inbox is taken:
        // datagrams handed over after the swap then raise it again and end the next wait. Reading
        // after the swap could swallow their wake-up and leave them lying.
        [[maybe_unused]] ssize_t n = read(wake_.fd, &count, sizeof count);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The swap keeps the lock short and gives the receiver the emptied buffers, whose capacity
        // is reused.
        items.swap(inbox_);
        bytes.swap(inboxBytes_);
      }
      now = NowMs();
      for (const Item& item : items) {
        server.Receive(item.from, reinterpret_cast<const uint8_t*>(bytes.data()) + item.offset,
                       item.length, now, out);
      }
      // Both must be empty before the next swap makes them the inbox, or old datagrams would be
      // delivered again and offsets would no longer fit.
      items.clear();
      bytes.clear();
      SendAll(sock_, v6Socket_, out);
      int64_t sliceStart = NowMs();
      // The time is tested between answers, so one long answer can overrun the slice. Replies go
      // out after each answer rather than waiting for the rest.
      while (server.HasQueued() && NowMs() - sliceStart < kAnswerSliceMs) {
        current();
        server.AnswerNext(NowMs(), out);
        SendAll(sock_, v6Socket_, out);
      }
    }
    // Answers of the last round wrote their lines after that round's Write, so they are still
    // waiting here.
    log_.Write(lines);
  }

  const ServeOptions& options_;
  ServerLimits limits_;
  IndexSlot& slot_;
  SharedLog& log_;
  int sock_;
  bool v6Socket_;
  const std::atomic<bool>& stop_;
  Descriptor wake_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Item> inbox_;
  std::string inboxBytes_;
};

// Every datagram of a client's network goes to the same shard.
std::size_t ShardOf(const Endpoint& from, std::size_t shards) {
  // A shard's server is private to its thread, so a client spread over two shards would have its
  // state split. One inbox also keeps its datagrams in the order received.
  return AddressBlockHash()(DestinationBlock(from)) % shards;
}

void Receive(int sock, int stopFd, std::vector<std::unique_ptr<Shard>>& shards,
             const std::atomic<bool>& stop) {
  // One extra byte shows a datagram longer than any the protocol allows.
  std::vector<std::array<uint8_t, kArdpMaxDatagram + 1>> buffers(kReceiveBatch);
  std::vector<mmsghdr> messages(kReceiveBatch);
  std::vector<iovec> vectors(kReceiveBatch);
  std::vector<sockaddr_storage> sources(kReceiveBatch);
  std::vector<std::array<char, kControlSpace>> controls(kReceiveBatch);
  // Marks the shards that got something from the batch, so each is woken once however many
  // datagrams it was handed.
  std::vector<bool> touched(shards.size());
  while (!stop.load(std::memory_order_relaxed)) {
    pollfd fds[2] = {{sock, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // The stop descriptor is not read, so it stays readable and poll cannot sleep past a stop.
    // After an interruption revents is still zero and the loop starts over.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (!(fds[0].revents & POLLIN)) continue;
    for (;;) {
      for (int i = 0; i < kReceiveBatch; ++i) {
        vectors[i] = {buffers[i].data(), buffers[i].size()};
        // The kernel overwrites the name length, control length and flags of each message it
        // fills, so they are set anew for every batch.
        messages[i] = {};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &sources[i];
        messages[i].msg_hdr.msg_namelen = sizeof sources[i];
        messages[i].msg_hdr.msg_control = controls[i].data();
        messages[i].msg_hdr.msg_controllen = controls[i].size();
      }
      int got = recvmmsg(sock, messages.data(), kReceiveBatch, MSG_DONTWAIT, nullptr);
      if (got <= 0) break;
      for (int i = 0; i < got; ++i) {
        Endpoint from = FromSockaddr(sources[i]);
        from.local = LocalAddress(messages[i].msg_hdr);
        std::size_t length = messages[i].msg_len;
        // Whatever the real size, a cut-off datagram is passed on as one byte over the limit,
        // which still lies within the buffer.
        if (messages[i].msg_hdr.msg_flags & MSG_TRUNC) length = kArdpMaxDatagram + 1;
        std::size_t shard = ShardOf(from, shards.size());
        shards[shard]->Hand(from, buffers[i].data(), length);
        touched[shard] = true;
      }
      for (std::size_t s = 0; s < shards.size(); ++s) {
        if (touched[s]) shards[s]->Notify();
        touched[s] = false;
      }
      // A batch that is not full means the socket was drained, which saves a call that would find
      // nothing.
      if (got < kReceiveBatch) break;
    }
  }
}

}  // namespace

ServerLimits ShardLimits(const ServerLimits& limits, unsigned shards) {
  ServerLimits l = limits;
  // Rounds up and gives at least 1: a total of 10 over 4 shards is (10 + 3) / 4 = 3 each. The
  // shares together can thus exceed the total slightly, here 12. Limits not listed below are
  // copied whole.
  auto share = [&](auto total) { return std::max<decltype(total)>(1, (total + shards - 1) / shards); };
  l.maxConnections = share(limits.maxConnections);
  l.queueLimit = share(limits.queueLimit);
  l.totalRate = share(limits.totalRate);
  return l;
}

int RunServer(const ServeOptions& options, std::ostream& log, std::ostream& err) {
  // The signals wait for the main thread from the start (and are blocked in every thread
  // started from it): a SIGHUP while the index loads must not end the server.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::string error;
  std::shared_ptr<const NameIndex> index = LoadIndex(options.database, error);
  if (!index) {
    err << "wellhead: " << error << std::endl;
    return kExitResource;
  }
  // Blocking by design, unlike the others: the main thread sleeps in read on it until a signal
  // comes.
  Descriptor signalFd{signalfd(-1, &signals, SFD_CLOEXEC)};
  Descriptor stopFd{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
  bool v6Socket = options.listen.v6;
  Descriptor sock{socket(v6Socket ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  sockaddr_storage address;
  socklen_t addressLength = ToSockaddr(options.listen, v6Socket, address);
  std::string where = EndpointText(options.listen);
  if (sock.fd >= 0 && v6Socket) {
    // The unspecified address serves both families, whatever the system's default.
    int v6Only = options.listen.address6 == std::array<uint8_t, 16>{} ? 0 : 1;
    setsockopt(sock.fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
  }
  // Each datagram's own destination, to answer from (several addresses, one socket).
  int on = 1;
  if (sock.fd >= 0) {
    if (v6Socket) setsockopt(sock.fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
    else setsockopt(sock.fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  }
  if (signalFd.fd < 0 || stopFd.fd < 0 || sock.fd < 0 ||
      bind(sock.fd, reinterpret_cast<sockaddr*>(&address), addressLength) != 0) {
    err << "wellhead: cannot listen on " << where << ": " << std::strerror(errno) << std::endl;
    return kExitResource;
  }
  // The port actually bound, for --listen ADDR:0.
  addressLength = sizeof address;
  if (getsockname(sock.fd, reinterpret_cast<sockaddr*>(&address), &addressLength) == 0) {
    Endpoint bound = options.listen;
    bound.port = FromSockaddr(address).port;
    where = EndpointText(bound);
  }
  int buffer = kSocketBuffer;
  // A larger buffer holds bursts while the threads are busy. The results go unchecked because the
  // kernel may grant less and the server still works.
  setsockopt(sock.fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  setsockopt(sock.fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);

  // The cap applies to the automatic choice; a number given in the options is used as it is.
  unsigned threads = options.threads ? options.threads : std::min(UsableCores(), kMaxThreads);
  IndexSlot slot(index);
  SharedLog shared(log);
  std::atomic<bool> stop{false};
  ServerLimits limits = ShardLimits(options.limits, threads);
  // A scan that must read every name is shared out to as many threads as answer: the
  // asking shard and the pool's helpers.
  ScanPool pool(threads - 1);
  // A copy, because the options passed in are const and the pool's address must be added. Shards
  // keep a reference to it, so it is declared before them and outlives them, as do the pool, the
  // slot and the log.
  ServeOptions served = options;
  served.service.match.pool = &pool;
  std::vector<std::unique_ptr<Shard>> shards;
  for (unsigned i = 0; i < threads; ++i) {
    shards.push_back(std::make_unique<Shard>(served, limits, slot, shared, sock.fd, v6Socket, stop));
    if (!shards.back()->ready()) {
      err << "wellhead: cannot start its threads: " << std::strerror(errno) << std::endl;
      return kExitResource;
    }
  }
  log << "wellhead serving " << index->entryCount() << " entries (" << index->nameCount()
      << " names) on " << where << std::endl;
  // The slot has its own reference. Keeping this one would hold the first index in memory after
  // every later reload.
  index.reset();
  for (auto& shard : shards) shard->Start();
  std::thread receiver([&] { Receive(sock.fd, stopFd.fd, shards, stop); });

  for (;;) {
    signalfd_siginfo info;
    ssize_t got = read(signalFd.fd, &info, sizeof info);
    if (got != sizeof info) {
      if (got < 0 && errno == EINTR) continue;
      break;
    }
    if (info.ssi_signo != SIGHUP) break;
    // Loaded on this thread while the shards go on answering from the old index, so both are in
    // memory for a while.
    std::shared_ptr<const NameIndex> fresh = LoadIndex(options.database, error);
    if (fresh) {
      // Built before the move, which leaves `fresh` empty.
      std::string line = "reloaded: " + std::to_string(fresh->entryCount()) + " entries (" +
                         std::to_string(fresh->nameCount()) + " names)";
      slot.Publish(std::move(fresh));
      shared.Line(line);
    } else {
      err << "wellhead: reload failed, keeping the index held: " << error << std::endl;
    }
  }
  stop.store(true);
  Wake(stopFd.fd);
  // The receiver ends first, so nothing is handed to a shard while the shards are being joined.
  receiver.join();
  for (auto& shard : shards) shard->Join();
  // Written after all shards have flushed their last lines, so it closes the log.
  shared.Line("wellhead stopping");
  return 0;
}
