#pragma once
// The one or two file names of get, put and reget with "longnames": a name that holds
// blanks is written in double quotes ("my file.txt").
#include "netlib/text.h"

// False when there is no first name or a quote is left open; second is "" when the
// line names one file only.
bool SplitQuotedNames(const Text& line, Text& first, Text& second);
