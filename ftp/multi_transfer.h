#pragma once
// Transfers of a list of files ("mget", "mput"), with a question for each.
#include <cstddef>
#include <functional>
#include <vector>

#include "ftp/ftp_session.h"

// The names of one mget or mput, in arrival order; names past the limit are dropped.
class NameList {
 public:
  static constexpr std::size_t kMaxNames = 16380;
  void Add(const Text& name) {
    if (names_.size() < kMaxNames) names_.push_back(name);
  }
  const std::vector<Text>& Names() const { return names_; }

 private:
  std::vector<Text> names_;
};

// Reads the names of an "nlst" reply from the data connection, showing each; false
// when the user broke off.
bool CollectNames(FtpClient& c, NameList& names);

// Asks "(Y/N/C/Q) ?" for each name (unless prompting is off) and transfers the
// ones answered Y or C; a failed transfer ends the list with "List aborted".
using TransferOne = std::function<void(const Text& name, bool& aborted)>;
void TransferNames(FtpClient& c, const NameList& names, const char* question,
                   const TransferOne& transfer);

void MultiGet(FtpClient& c, const Text& argument);
void MultiPut(FtpClient& c, const Text& argument);
