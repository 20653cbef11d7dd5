#pragma once
// Commands that act on the local machine, and the session log.
#include "netlib/text.h"

Text LocalPath(const Text& text);
void ChangeLocalDir(const Text& argument);
void MakeLocalDir(const Text& argument);
void ListLocalDir(const Text& argument);
void SetLog(const Text& argument);
