#pragma once
// Local names for received files: DOS 8.3 names, and the part of a listed name
// that may name a local file.
#include "netlib/text.h"

// An 8.3 name; a name that had to be shortened is made unique (.001 to .999),
// "" when every number is taken. Not unique: the shortened name itself (the file a
// get of that name wrote first, which "reget" resumes).
Text LocalDosName(const Text& name, bool unique = true);
// The last path component of a name a server gave ("/" or "\" separated).
Text LastPathComponent(const Text& name);
// The local name of a file a server listed: its last path component, so that it chooses
// only a file in the current directory; empty when that is none ("", "." or "..").
Text ListedLocalName(const Text& name);
// Whether a name holds a control character (0 to 31, 127): no local name may.
bool HoldsControl(const Text& name);
