#include "p2p/free_names.h"

#include <sys/stat.h>

#include <cerrno>

#include "p2p/file_names.h"
#include "platform/numbered_names.h"

namespace morvalin::p2p {
namespace {

// 1: a regular file; 0: nothing there (also when the folder is not there yet, or is not a folder, which
// the download then reports); -1: something else (a folder, a link, a device, or a name that cannot be
// looked at).
int RegularFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  return S_ISREG(info.st_mode) ? 1 : -1;
}

}  // namespace

std::string NumberedName(const std::string& name, int number) {
  return morvalin::NumberedName(name, number, kMaxFileNameBytes);
}

NameVerdict LookAtName(const std::string& directory, const std::string& name) {
  const std::string path = JoinPath(directory, name);
  const int file = RegularFile(path);
  const int control = RegularFile(path + std::string(kControlSuffix));
  if (file == 0 && control == 0) return NameVerdict::kFree;
  if (control == 1 && file >= 0) return NameVerdict::kOurs;
  return NameVerdict::kNotOurs;
}

NameChoice ChooseFileName(const std::string& directory, const std::string& name,
                          const std::function<bool(const std::string& name)>& taken) {
  NameChoice choice{name, taken(name) ? NameVerdict::kTaken : LookAtName(directory, name)};
  if (choice.verdict == NameVerdict::kFree || choice.verdict == NameVerdict::kOurs) return choice;
  for (int number = 2; number <= kMaxNameNumber; ++number) {
    std::string candidate = NumberedName(name, number);
    if (!taken(candidate) && LookAtName(directory, candidate) == NameVerdict::kFree) {
      choice.name = std::move(candidate);
      return choice;
    }
  }
  choice.name.clear();
  choice.verdict = NameVerdict::kNoneFree;
  return choice;
}

}  // namespace morvalin::p2p
