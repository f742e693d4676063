#pragma once
// Moving a finished file into a folder without replacing anything there: it takes its name, or the
// first free numbered name "stem (2).ext", "stem (3).ext", ... Whatever stands under a name (a file, a
// folder, a symbolic link) is never replaced, followed or changed.
//
// Within one file system the move is a rename that refuses an existing name (renameat2 with
// RENAME_NOREPLACE; where that is not supported, a hard link and an unlink). Across file systems the
// file is copied into a file created exclusively (O_EXCL, so not through a link either), and the
// source is removed only once the copy is whole; a copy that fails is removed again.
#include <string>

namespace morvalin {

// Moves `from` into `directory` as `name` or its first free numbered name. Returns the new path, or ""
// when it could not be moved; `from` then stays where it was and nothing is left in `directory`.
std::string MoveWithoutReplacing(const std::string& from, const std::string& directory,
                                 const std::string& name);

}  // namespace morvalin
