/*
 * Walks a directory tree with an explicit stack of open directories instead of recursion, handing
 * the sink one FileEntry per item. Each directory is reported before its contents, and the root
 * itself is not reported. Only a root that cannot be opened fails the walk; later trouble adds to
 * the skipped count and the walk goes on.
 */
#include "wellhead/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The stack owns dir: it is closed just before its element is popped.
struct OpenDir {
  DIR* dir;
  std::string path;  // "" or "/pub/gnu", as the host shows it
};

}  // namespace

TreeWalkResult WalkTree(const std::string& root,
                        const std::function<void(const FileEntry&)>& sink) {
  TreeWalkResult result;
  int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    result.error = root + ": " + std::strerror(errno);
    return result;
  }
  // On success the stream takes over rootFd and closedir releases it, so only the failure branch
  // closes it by hand.
  DIR* top = fdopendir(rootFd);
  if (!top) {
    result.error = root + ": " + std::strerror(errno);
    close(rootFd);
    return result;
  }
  result.ok = true;
  // Depth first, one open directory per level: a subdirectory is read as soon as it is met,
  // and its parent goes on where it stopped.
  std::vector<OpenDir> open{{top, ""}};
  while (!open.empty()) {
    OpenDir& current = open.back();
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    dirent* item = readdir(current.dir);
    if (!item) {
      if (errno != 0) ++result.skipped;
      closedir(current.dir);
      open.pop_back();
      continue;
    }
    std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    if (!IsIndexableName(name)) {
      ++result.skipped;
      continue;
    }
    struct stat st;
    int dirFd = dirfd(current.dir);
    // Looking the name up relative to the open directory avoids resolving the whole path again.
    if (fstatat(dirFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ++result.skipped;
      continue;
    }
    FileEntry entry;
    entry.directory = current.path;
    entry.name = name;
    entry.size = S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode) ? st.st_size : 0;
    entry.mode = st.st_mode;
    entry.modified = st.st_mtim.tv_sec;
    sink(entry);
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes this fail if the name has become a symbolic link since fstatat. The entry
      // has already gone to the sink, so an unopenable directory is both listed and counted as
      // skipped.
      int fd = openat(dirFd, item->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      DIR* sub = fd >= 0 ? fdopendir(fd) : nullptr;
      if (!sub) {
        if (fd >= 0) close(fd);
        ++result.skipped;
        continue;
      }
      std::string path = current.path + "/" + std::string(name);
      open.push_back({sub, std::move(path)});  // `current` is not used after this
    }
  }
  return result;
}
