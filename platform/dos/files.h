#pragma once
// Text files (lines) and untyped files (records of one byte) over POSIX
// descriptors, opened by DOS name without regard to letter case.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dos {

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile() { Close(); }

  bool OpenRead(std::string_view dosName);
  bool Create(std::string_view dosName);  // truncates an existing file
  bool IsOpen() const { return fd_ >= 0; }
  // At the end when nothing more can be read.
  bool Eof();
  // The next line without its end (LF or CR LF), at most maxLen characters;
  // the rest of a longer line is skipped. A last line without an end counts.
  std::string ReadLine(std::size_t maxLen = 255);
  bool Write(std::string_view text);
  bool WriteLine(std::string_view text) { return Write(text) && Write("\n"); }
  void Close();

 private:
  bool Fill();
  int fd_ = -1;
  char buf_[4096];
  std::size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
};

class UntypedFile {
 public:
  UntypedFile() = default;
  UntypedFile(const UntypedFile&) = delete;
  UntypedFile& operator=(const UntypedFile&) = delete;
  ~UntypedFile() { Close(); }

  bool OpenRead(std::string_view dosName);
  bool Create(std::string_view dosName);     // truncates an existing file
  bool OpenWrite(std::string_view dosName);  // creates a missing file, keeps an existing one
  bool Truncate();                           // empties the file opened for writing
  // Places the next write at the end of the file; its size then, -1 when it has none.
  int64_t SeekEnd();
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes read (0 at the end or on an error); the whole count unless the file ends.
  // The file is read ahead in large pieces, whatever size the caller reads in.
  std::size_t Read(uint8_t* buffer, std::size_t count);
  // Bytes written; fewer than count when the disk is full or an error occurs.
  std::size_t Write(const uint8_t* buffer, std::size_t count);
  void Close();

 private:
  // Read from the file, not yet by the caller: ahead_[aheadAt_..aheadEnd_].
  std::unique_ptr<uint8_t[]> ahead_;
  std::size_t aheadAt_ = 0, aheadEnd_ = 0;
  int fd_ = -1;
};

}  // namespace dos
