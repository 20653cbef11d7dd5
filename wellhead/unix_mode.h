#pragma once
// Unix file modes: the ten-character text of `ls -l` and the numeric form the index keeps.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The mode of an `ls -l` mode column ("drwxr-xr-x", "-rwsr-x---", "lrwxrwxrwx"): file type
// and permission bits as in st_mode. A trailing ACL or context marker ("+", ".", "@") is
// allowed. Nothing for any other text.
std::optional<uint32_t> ModeFromText(std::string_view text);

// The ten-character text of a mode, as `ls -l` writes it.
std::string ModeText(uint32_t mode);

bool IsDirectoryMode(uint32_t mode);
