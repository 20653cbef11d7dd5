#pragma once
// An FTP server on 127.0.0.1 for the client's unit tests, on the system's own sockets
// (kept out of any file that includes winsock.h). It runs in the test's thread, as a
// pump of the idle wait: each of the client's yields gives it a turn, so every step it
// takes follows from one of the client's and a test runs the same way every time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ftptest {

class FtpPeer {
 public:
  // The n-th command line is answered with replies[n] ("" answers nothing, nor does a
  // line past the last); "{port}" in a reply stands for the port of the data listener.
  explicit FtpPeer(std::vector<std::string> replies);
  ~FtpPeer();
  FtpPeer(const FtpPeer&) = delete;
  FtpPeer& operator=(const FtpPeer&) = delete;

  uint16_t ControlPort() const { return controlPort_; }

  // Sent as the control connection is accepted, before any command; then the server
  // closes it if closeAfterGreeting.
  std::string greeting;
  bool closeAfterGreeting = false;

  // What "retr", "list" and "nlst" send on their data connection, which the server then
  // ends; with streamUntilAbort, sent again and again until an abort line comes. "stor"
  // reads its data connection to the end. The data connection is the one the client
  // made to the data listener (passive), or one made to the last "port" (active).
  std::string download;
  bool streamUntilAbort = false;
  // At an abort line the server ends the data connection (as RFC 959 asks) unless this
  // is set: then it keeps it open and silent.
  bool holdDataAtAbort = false;

  // One turn of the server; the idle wait gives it one on every yield.
  void Pump();

  const std::string& Commands() const { return commands_; }  // control bytes, urgent ones apart
  const std::string& Urgent() const { return urgent_; }
  const std::string& Uploaded() const { return uploaded_; }
  std::size_t DataSent() const { return dataSent_; }
  // A data connection ended with a reset from the client (it closed with data unread).
  bool DataReset() const { return dataReset_; }
  // How many command lines had come when the last data connection ended.
  std::size_t LinesBeforeDataEnd() const { return linesAtDataEnd_; }

 private:
  void TakeLine(const std::string& line);
  void StartData();
  void EndData(bool reset);
  void ServeData(bool& did);

  std::vector<std::string> replies_;
  std::size_t lines_ = 0;
  int pumpId_ = 0;
  int controlListener_ = -1, control_ = -1, dataListener_ = -1, data_ = -1;
  uint16_t controlPort_ = 0, dataPort_ = 0, activePort_ = 0;
  std::string pending_, commands_, urgent_, uploaded_;
  bool sending_ = false, dataShut_ = false, dataReset_ = false;
  std::size_t sendAt_ = 0, dataSent_ = 0, linesAtDataEnd_ = 0;
};

}  // namespace ftptest
