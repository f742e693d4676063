/*
 * Turns PathFacts into ProgramPaths and gathers those facts from the environment and the file
 * system. ChooseProgramPaths reads only its argument: a copy that is neither installed nor
 * read-only keeps everything beside itself, and any other copy gets per-user paths built with
 * Join. Join turns an empty folder into an empty path, so a missing home or runtime folder carries
 * through to every path under it. GatherPathFacts is the only part that reads the environment, the
 * password database and the file system.
 */
#include "platform/user_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace morvalin {

namespace {

constexpr const char* kStoreName = "Data.mdb";
constexpr const char* kEngineName = "p2p.so";

// "/a/b/../c/" -> "/a/c"; "" stays "".
std::string Normal(const std::string& path) {
  if (path.empty()) return {};
  // lexically_normal resolves ".." by text alone and keeps a trailing slash, so "/a/b/../c/"
  // becomes "/a/c/" before the loop; size > 1 keeps "/" itself.
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// An environment value used as a folder: only an absolute path counts.
std::string AbsoluteOrEmpty(const std::string& value) {
  // A relative value such as "data" becomes empty, so the caller falls back to the next source.
  return !value.empty() && value.front() == '/' ? Normal(value) : std::string();
}

std::string Join(const std::string& directory, const std::string& name) {
  // An empty folder gives an empty path rather than one relative to the current folder.
  if (directory.empty()) return {};
  return Normal(directory + "/" + name);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The home folder from the password database, for a process started without HOME.
std::string HomeFromPasswordDatabase() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when there is no fixed limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A failed lookup, an unknown user or a buffer that is too small all give an empty home.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_dir == nullptr ? std::string() : std::string(found->pw_dir);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file counts as a file.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

ProgramPaths PathsBesideProgram(const std::string& run_directory) {
  ProgramPaths paths;
  paths.store_file = run_directory + "/data/" + kStoreName;
  paths.log_directory = run_directory + "/data";
  paths.converter_file = run_directory + "/" + std::string(kConverterFileName);
  paths.engine_library = run_directory + "/" + kEngineName;
  return paths;
}

ProgramPaths ChooseProgramPaths(const PathFacts& facts) {
  const std::string& run = facts.run_directory;
  const bool installed = facts.installed_template_exists;
  // Only this pair keeps files beside the program; an installed template wins even over a writable
  // folder.
  if (!installed && facts.run_directory_writable) return PathsBesideProgram(run);

  ProgramPaths paths;
  paths.per_user = true;
  std::string data_home = AbsoluteOrEmpty(facts.xdg_data_home);
  // XDG_DATA_HOME comes first: "/data/u/" is normalized to "/data/u", giving
  // "/data/u/morvalin/Data.mdb". Without it HOME/.local/share is used; with neither, every path
  // under the data folder is empty.
  if (data_home.empty()) data_home = Join(AbsoluteOrEmpty(facts.home), ".local/share");
  const std::string data_directory = Join(data_home, "morvalin");
  paths.store_file = Join(data_directory, kStoreName);
  paths.log_directory = data_directory;
  if (installed) {
    // Join normalizes the ".." in the subdir: "/opt/m/bin" with "../share/morvalin/template" gives
    // "/opt/m/share/morvalin/template/Data.mdb". With neither branch taken the template stays
    // empty.
    paths.store_template = Join(run + "/" + facts.installed_template_subdir, kStoreName);
  } else if (facts.store_beside_exists) {
    // A delivered copy in a folder the user cannot write: its own store is where a per-user one starts.
    paths.store_template = run + "/data/" + kStoreName;
  }

  const std::string runtime = AbsoluteOrEmpty(facts.xdg_runtime_dir);
  // Needs both an absolute value and an existing folder; otherwise run/ under the data folder is
  // used, which is itself empty when there is no home.
  paths.converter_directory = !runtime.empty() && facts.runtime_directory_exists
                                  ? Join(runtime, "morvalin")
                                  : Join(data_directory, "run");
  paths.converter_file = Join(paths.converter_directory, std::string(kConverterFileName));

  // An installed copy takes the library from its installed folder unless one lies beside it; a
  // copy that is not installed always names the one beside it, present or not.
  paths.engine_library = installed && !facts.engine_beside_exists
                             ? Join(run + "/" + facts.installed_library_subdir, kEngineName)
                             : run + "/" + kEngineName;
  return paths;
}

PathFacts GatherPathFacts(const std::string& run_directory) {
  PathFacts facts;
  facts.run_directory = run_directory;
  facts.run_directory_writable = access(run_directory.c_str(), W_OK) == 0;
  facts.installed_template_subdir = MORVALIN_INSTALLED_TEMPLATE_SUBDIR;
  facts.installed_library_subdir = MORVALIN_INSTALLED_LIBRARY_SUBDIR;
  facts.installed_template_exists =
      IsFile(run_directory + "/" + facts.installed_template_subdir + "/" + kStoreName);
  facts.store_beside_exists = IsFile(run_directory + "/data/" + kStoreName);
  facts.engine_beside_exists = IsFile(run_directory + "/" + kEngineName);
  facts.xdg_data_home = Env("XDG_DATA_HOME");
  facts.home = Env("HOME");
  // An unset HOME and an empty one both fall back to the password database.
  if (facts.home.empty()) facts.home = HomeFromPasswordDatabase();
  facts.xdg_runtime_dir = Env("XDG_RUNTIME_DIR");
  // An empty value is not a folder, so an unset variable counts as missing.
  facts.runtime_directory_exists = IsDirectory(facts.xdg_runtime_dir);
  return facts;
}

}  // namespace morvalin
