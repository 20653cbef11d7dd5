#pragma once
// Local names as given ("longnames"): kept whole, cut only by what Linux allows.
#include "netlib/text.h"

// A name the user typed: as it is, each part cut to 255 bytes (at a character's start);
// "" when it is empty or holds a control character.
Text LongLocalName(const Text& name);
// A name that came from a server: its last path component only, never "", ".", "..",
// a control character or a "/" (so it names a file in the current directory), else "".
Text LongListedName(const Text& name);
