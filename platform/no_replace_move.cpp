/*
 * Moves a file into a directory under a name no entry holds yet, trying the plain name and then
 * numbered names. Each try is a no-replace rename, a hard link where the file system lacks that,
 * or a copy across file systems; only a taken name moves on to the next number, and any other
 * failure ends the search with an empty result.
 */
#include "platform/no_replace_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/numbered_names.h"

namespace morvalin {
namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr int kMaxNumber = 9999;

enum class Moved { kYes, kNameTaken, kFailed };

// Only EEXIST means the name is in use and another number is worth trying.
Moved Result(int error) { return error == EEXIST ? Moved::kNameTaken : Moved::kFailed; }

bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, static_cast<std::size_t>(size));
    if (written < 0 && errno == EINTR) continue;
    // write may take fewer bytes than asked, so the loop goes on from there; a zero return counts
    // as failure, so it cannot spin.
    if (written <= 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Copies `from` into a new file `to` that must not exist yet, then removes `from`.
Moved CopyThenRemove(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Moved::kFailed;
  // O_EXCL makes the create fail with EEXIST on a taken name, the same no-replace rule as the
  // rename.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return Result(error);
  }
  bool whole = true;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) whole = false;
    if (got <= 0) break;
    if (!WriteAll(out, buffer, got)) {
      whole = false;
      break;
    }
  }
  whole = ::fsync(out) == 0 && whole;
  whole = ::close(out) == 0 && whole;
  ::close(in);
  if (!whole) {
    ::unlink(to.c_str());  // the file this call created, cut short
    return Moved::kFailed;
  }
  ::unlink(from.c_str());
  return Moved::kYes;
}

Moved MoveTo(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Moved::kYes;
  int error = errno;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
    // A file system without no-replace renames: a hard link refuses an existing name as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return Moved::kYes;
    }
    error = errno;
  }
  if (error == EXDEV) return CopyThenRemove(from, to);
  return Result(error);
}

}  // namespace

std::string MoveWithoutReplacing(const std::string& from, const std::string& directory,
                                 const std::string& name) {
  // An empty directory leaves the name relative to the working directory; otherwise a slash is
  // added once.
  const std::string folder = directory.empty() || directory.back() == '/' ? directory : directory + "/";
  for (int number = 1; number <= kMaxNumber; ++number) {
    const std::string to = folder + (number == 1 ? name : NumberedName(name, number, kMaxNameBytes));
    switch (MoveTo(from, to)) {
      case Moved::kYes:
        return to;
      case Moved::kFailed:
        return {};
      case Moved::kNameTaken:
        break;
    }
  }
  return {};
}

}  // namespace morvalin
