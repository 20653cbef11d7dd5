#pragma once
// The system's own words for a Windows Sockets error number, for the one line a
// program writes on standard error when it ends on a failure.
#include <string>

namespace winsock {

// strerror's text for the errno value the number came from (kept beside it when
// the layer recorded the failure); the resolver's text for the name lookup errors
// (11001 ...); for a number the layer gave itself, the text of the errno it stands
// for; "error N" for a number with no such origin.
std::string ErrorText(int wsaError);

}  // namespace winsock
