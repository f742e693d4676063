#pragma once
// Which file a new download may write. A file in the download folder is continued only when it is a
// partial download of this engine: its control file "<name>.aria2" is a regular file beside it, and
// the file itself is a regular file or not there yet. Anything else under the name (a file of the
// user's, a folder, a symbolic link, even one that leads nowhere) is left alone, and the download
// takes the next free name "name (2).ext", "name (3).ext", ... A name is free when neither it nor its
// control file exists, and no other download of this session writes it.
//
// The names are looked at without following links (lstat). What is left between this check and aria2
// opening the file is closed by aria2's own options (no overwriting, no renaming, no continuing a file
// without its control file): a file that appears meanwhile makes the download fail, never written.
#include <cstddef>
#include <functional>
#include <string>

namespace morvalin::p2p {

// The most numbered names tried before a download gives up.
inline constexpr int kMaxNameNumber = 9999;

enum class NameVerdict {
  kFree,      // nothing under the name: a new file
  kOurs,      // this engine's partial download: continued
  kNotOurs,   // something else is there: left alone
  kTaken,     // another download of this session writes it
  kNoneFree,  // no free name left
};

struct NameChoice {
  std::string name;     // the name to write (empty with kNoneFree)
  NameVerdict verdict;  // of the name asked for
};

// "stem (n).ext" for `name` (platform/numbered_names.h), within kMaxFileNameBytes so that its control
// file's name fits too.
std::string NumberedName(const std::string& name, int number);

// What `directory`/`name` is to a new download (never kTaken or kNoneFree).
NameVerdict LookAtName(const std::string& directory, const std::string& name);

// The name a new download of the safe, non-empty `name` writes in `directory`. `taken` tells whether
// another download of this session writes a name.
NameChoice ChooseFileName(const std::string& directory, const std::string& name,
                          const std::function<bool(const std::string& name)>& taken);

}  // namespace morvalin::p2p
