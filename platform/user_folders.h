#pragma once
// Makes the per-user folders of an installed copy ready before the start-up uses them (see
// user_paths.h): the data folder, the store from its template at the first start, and the converter's
// private folder.
#include <string>
#include <vector>

#include "platform/user_paths.h"

namespace morvalin {

struct FolderProblem {
  enum class Kind {
    kDataFolder,       // the data folder cannot be made (path empty: there is no home folder at all)
    kStoreCopy,        // the store cannot be made from its template (path: the store file)
    kConverterFolder,  // the converter's private folder cannot be made or is not private
  };
  Kind kind;
  std::string path;
  int error = 0;  // errno of the step that failed
};

// For a per-user copy: makes the data folder (missing folders with mode 0700), copies the template to
// the store file when no file of that name is there yet, and makes the converter folder private to the
// user. An existing store is never touched, whatever it holds; the copy appears whole or not at all.
// Does nothing for a copy that keeps its files beside itself. Returns what it could not do, in order.
std::vector<FolderProblem> PrepareUserFolders(const ProgramPaths& paths);

// Makes `path` (and its missing parents, mode 0700) a folder that only its owner can enter: it must be a
// real folder, not a link, owned by this user; its mode is set to 0700. Returns 0 or the errno that
// stopped it (ENOTDIR for a link or a file, EPERM for a folder of another user).
int MakePrivateFolder(const std::string& path);

// Copies `template_file` to `store_file` unless a file of that name exists. Returns 0 when the store is
// there afterwards (copied now or left as it was), else the errno that stopped it.
int CopyStoreTemplate(const std::string& template_file, const std::string& store_file);

}  // namespace morvalin
