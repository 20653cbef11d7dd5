#pragma once
// Settings: command-line options, positional parameters and the environment.
#include <string>
#include <vector>

#include "netlib/text.h"

// Recorded once at program start (argv[1..]); tests set their own list.
void SetCommandLine(int argc, char** argv);
void SetCommandLine(const std::vector<std::string>& params);
int ParamCount();  // number of command-line parameters, options included
const std::vector<std::string>& CommandLine();  // the parameters as recorded

Text PositionalParam(int n);  // n counted from 1
Text OptionValue(const Text& key);
Text EnvValue(const Text& name);
Text SettingValue(const Text& key);
