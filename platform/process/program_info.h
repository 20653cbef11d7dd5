#pragma once
// --help and --version: the two words every program reads before its settings.
#include <string>

namespace process {

// When an argument is "--help" or "--version", writes the usage text (with `additions`,
// the program's settings beyond its classic behaviour, and the network settings every
// program reads) or the program's name and the suite's version to standard
// output and returns true: the program then ends with code 0 and does nothing else.
bool AnswerInfoRequest(int argc, char** argv, const char* program, const char* usage,
                       const std::string& additions = {});

}  // namespace process
