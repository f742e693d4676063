/*
 * Prepares a per-user copy's folders at start-up. PrepareUserFolders makes the data folder, makes
 * the store from its template only if that folder was made, then makes the converter folder
 * private, and collects one FolderProblem per failed step in that order. Every helper reports an
 * errno value, with 0 for success, so the steps chain and a later one still runs after an earlier
 * one failed.
 */
#include "platform/user_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace morvalin {

namespace {

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives "", which callers treat as
// no folder (ENOENT).
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Makes every missing folder of `path`, mode 0700, the way per-user data folders are made.
int MakeFolders(const std::string& path) {
  if (path.empty() || path.front() != '/') return ENOENT;
  // Makes each prefix in turn: for "/a/b" first "/a", then the whole path once find returns npos.
  // Prefixes that already exist keep their mode.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (end == std::string::npos) break;
  }
  struct stat info {};
  // stat follows links, so a link to a folder passes here; MakePrivateFolder checks again with
  // lstat.
  if (stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take only part of the bytes; the rest goes out on the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// The whole file, or the errno that stopped reading it.
int ReadAll(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      return error;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return 0;
}

}  // namespace

int MakePrivateFolder(const std::string& path) {
  if (const int error = MakeFolders(path); error != 0) return error;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;  // a link, even to a folder, could lead anywhere
  if (info.st_uid != geteuid()) return EPERM;
  if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) return errno;
  return 0;
}

int CopyStoreTemplate(const std::string& template_file, const std::string& store_file) {
  struct stat info {};
  if (lstat(store_file.c_str(), &info) == 0) return 0;  // the user's store, whatever it holds
  // Any other failure to look, such as EACCES, is returned as it is and no copy is tried.
  if (errno != ENOENT) return errno;
  if (template_file.empty()) return ENOENT;
  std::string bytes;
  if (const int error = ReadAll(template_file, bytes); error != 0) return error;
  // An empty template gives ENODATA, so no empty store file is ever made from it.
  if (bytes.empty()) return ENODATA;

  // Written under a temporary name and linked into place, so that a store never appears half written
  // and one made meanwhile by another start is never replaced.
  std::string temporary = ParentOf(store_file) + "/.Data.mdb.XXXXXX";
  // The temporary lies in the store's own folder, because link needs both names on one file
  // system.
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes);
  if (error == 0 && fchmod(fd, 0600) != 0) error = errno;
  // Synced before linking, so the store name never points at bytes that have not reached the disk
  // yet.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  // EEXIST means another start linked its store first; that store is kept and this call still
  // reports success.
  if (error == 0 && link(temporary.c_str(), store_file.c_str()) != 0 && errno != EEXIST) error = errno;
  // Removed in every case; after a successful link the store name still holds the file.
  unlink(temporary.c_str());
  return error;
}

std::vector<FolderProblem> PrepareUserFolders(const ProgramPaths& paths) {
  std::vector<FolderProblem> problems;
  if (!paths.per_user) return problems;
  const std::string data_directory = ParentOf(paths.store_file);
  int error = data_directory.empty() ? ENOENT : MakeFolders(data_directory);
  if (error != 0) {
    problems.push_back({FolderProblem::Kind::kDataFolder, data_directory, error});
  } else if ((error = CopyStoreTemplate(paths.store_template, paths.store_file)) != 0) {
    problems.push_back({FolderProblem::Kind::kStoreCopy, paths.store_file, error});
  }
  error = paths.converter_directory.empty() ? ENOENT : MakePrivateFolder(paths.converter_directory);
  if (error != 0)
    problems.push_back({FolderProblem::Kind::kConverterFolder, paths.converter_directory, error});
  return problems;
}

}  // namespace morvalin
