#pragma once
// DOS paths on Linux: "\" separators become "/", a drive prefix is accepted and
// dropped, and names are found without regard to letter case, as on DOS.
#include <string>
#include <string_view>

namespace dos {

// "a:\x\y.txt" -> "/x/y.txt"; "x\y" -> "x/y". A drive alone ("c:") gives "".
std::string ToHostPath(std::string_view dosPath);

// The host path of an existing entry whose name differs from the given one only
// in letter case (component by component); the converted path itself when no
// such entry exists, so that creating it makes the name as written.
std::string FindHostPath(std::string_view dosPath);

// Full path of a DOS path: current directory in front of a relative one, "."
// and ".." components resolved, "/" separators.
std::string FExpand(std::string_view dosPath);

// Splits a path at its last separator ("/" or "\") and its last dot after it:
// dir keeps its trailing separator, ext its leading dot.
void FSplit(std::string_view path, std::string& dir, std::string& name, std::string& ext);

bool ChangeDir(std::string_view dosPath);  // a drive alone changes nothing and succeeds
bool MakeDir(std::string_view dosPath);
std::string CurrentDir();  // the Linux form, e.g. "/home/user"

}  // namespace dos
