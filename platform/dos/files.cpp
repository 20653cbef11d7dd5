/*
 * Opens host files by DOS name and moves their bytes through POSIX descriptors. Both classes share
 * the opening helpers and WriteAll, and each open first closes the earlier descriptor, which also
 * drops its buffered input. TextFile refills a small buffer and picks lines out of it, while
 * UntypedFile copies from a larger read-ahead buffer. Writes go straight to the descriptor, so no
 * data waits in these classes for Close.
 */
#include "platform/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/paths.h"

namespace dos {
namespace {

// A sent file is read in 16 KiB pieces; the system is asked for this much at a
// time (as many bytes per read as other clients take), and the buffer stays in
// the second-level cache beside the socket's gathered sends.
constexpr std::size_t kReadAhead = 64 * 1024;

int OpenForReading(std::string_view dosName) {
  std::string path = FindHostPath(dosName);
  if (path.empty()) return -1;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Reading a directory fails only at the first read; refuse it here.
  char probe;
  // A zero-byte pread moves nothing and reports EISDIR for a directory. On a pipe it fails with a
  // different error, which is let through so that pipes can still be opened.
  if (pread(fd, &probe, 0, 0) < 0 && errno == EISDIR) {
    close(fd);
    return -1;
  }
  return fd;
}

int OpenForWriting(std::string_view dosName, bool truncate) {
  std::string path = FindHostPath(dosName);
  if (path.empty()) return -1;
  return open(path.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0) | O_CLOEXEC, 0666);
}

std::size_t WriteAll(int fd, const void* data, std::size_t count) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // What was written before the failure still counts, so callers notice a full disk by a result
    // below count.
    if (n <= 0) break;
    done += std::size_t(n);
  }
  return done;
}

}  // namespace

bool TextFile::OpenRead(std::string_view dosName) {
  Close();
  fd_ = OpenForReading(dosName);
  return fd_ >= 0;
}

bool TextFile::Create(std::string_view dosName) {
  Close();
  fd_ = OpenForWriting(dosName, true);
  return fd_ >= 0;
}

bool TextFile::Fill() {
  if (pos_ < len_) return true;
  if (ended_ || fd_ < 0) return false;
  ssize_t n;
  do n = read(fd_, buf_, sizeof buf_);
  while (n < 0 && errno == EINTR);
  pos_ = 0;
  len_ = n > 0 ? std::size_t(n) : 0;
  // The end or an error is remembered until Close, so later calls don't read again.
  if (n <= 0) ended_ = true;
  return len_ > 0;
}

bool TextFile::Eof() { return !Fill(); }

std::string TextFile::ReadLine(std::size_t maxLen) {
  std::string line;
  while (Fill()) {
    char c = buf_[pos_++];
    if (c == '\n') break;
    // Characters past the limit are consumed but not kept: with maxLen 3, "abcde" gives "abc" and
    // the next call starts on the following line.
    if (line.size() < maxLen) line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool TextFile::Write(std::string_view text) {
  return fd_ >= 0 && WriteAll(fd_, text.data(), text.size()) == text.size();
}

void TextFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pos_ = len_ = 0;
  ended_ = false;
}

bool UntypedFile::OpenRead(std::string_view dosName) {
  Close();
  fd_ = OpenForReading(dosName);
  return fd_ >= 0;
}

bool UntypedFile::Create(std::string_view dosName) {
  Close();
  fd_ = OpenForWriting(dosName, true);
  return fd_ >= 0;
}

bool UntypedFile::OpenWrite(std::string_view dosName) {
  Close();
  fd_ = OpenForWriting(dosName, false);
  return fd_ >= 0;
}

bool UntypedFile::Truncate() {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  // A device or a pipe has no content to drop, as opening with O_TRUNC ignores them.
  return !S_ISREG(st.st_mode) || ftruncate(fd_, 0) == 0;
}

int64_t UntypedFile::SeekEnd() {
  // lseek itself gives -1 on a pipe, which cannot be positioned.
  return fd_ < 0 ? -1 : int64_t(lseek(fd_, 0, SEEK_END));
}

std::size_t UntypedFile::Read(uint8_t* buffer, std::size_t count) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < count) {
    if (aheadAt_ == aheadEnd_) {
      if (!ahead_) ahead_ = std::make_unique_for_overwrite<uint8_t[]>(kReadAhead);
      ssize_t n = read(fd_, ahead_.get(), kReadAhead);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      aheadAt_ = 0;
      aheadEnd_ = std::size_t(n);
    }
    // A request may span pieces: after 40,000 bytes of a full 65,536-byte piece, a request for
    // 100,000 takes the remaining 25,536 and then refills.
    std::size_t take = std::min(count - done, aheadEnd_ - aheadAt_);
    std::memcpy(buffer + done, ahead_.get() + aheadAt_, take);
    aheadAt_ += take;
    done += take;
  }
  return done;
}

std::size_t UntypedFile::Write(const uint8_t* buffer, std::size_t count) {
  return fd_ >= 0 ? WriteAll(fd_, buffer, count) : 0;
}

void UntypedFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // Equal positions mark the read-ahead as empty; the buffer itself stays allocated for the next
  // file.
  aheadAt_ = aheadEnd_ = 0;
}

}  // namespace dos
