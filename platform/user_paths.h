#pragma once
// Where the program keeps its files.
//
// A copy in a folder its user can write (the build's bin/, an unpacked folder) keeps everything beside
// itself: the converter file, data/Data.mdb, the run log beside the store and the engine library.
//
// An installed copy never writes into its own folders. A copy counts as installed when the empty store
// template lies where an install puts it (<bin>/../share/morvalin/template/Data.mdb), or when its folder
// cannot be written. Then:
// - the store is $XDG_DATA_HOME/morvalin/Data.mdb (~/.local/share/morvalin/ when XDG_DATA_HOME is unset),
//   made from the template at the first start and never replaced afterwards;
// - the run log lives beside the store;
// - the converter file is written into a private folder (mode 0700): $XDG_RUNTIME_DIR/morvalin when the
//   runtime folder exists, else the data folder's run/;
// - the engine library is taken from the installed library folder unless one lies beside the program.
//
// All paths are native (UTF-8), absolute, without a trailing "/". An empty path means there is no place
// for that file: the program then runs without it (no store: nothing is kept, as with a missing store).
#include <string>
#include <string_view>

namespace morvalin {

// The name the converter file is written under, in the folder chosen for it.
inline constexpr std::string_view kConverterFileName = "zaruzuv3.exe";

// What the choice depends on, gathered from the environment and the file system at start-up.
struct PathFacts {
  std::string run_directory;  // RunDirectory()
  bool run_directory_writable = true;
  // The installed layout, relative to the run directory: the folder of the empty store template
  // ("../share/morvalin/template") and the engine library's ("../lib/morvalin").
  std::string installed_template_subdir;
  std::string installed_library_subdir;
  bool installed_template_exists = false;  // <run>/<installed_template_subdir>/Data.mdb
  bool store_beside_exists = false;        // <run>/data/Data.mdb
  bool engine_beside_exists = false;       // <run>/p2p.so
  // The environment; an unset variable is empty. Only absolute paths are used.
  std::string xdg_data_home;
  std::string home;
  std::string xdg_runtime_dir;
  bool runtime_directory_exists = false;  // xdg_runtime_dir names an existing folder
};

struct ProgramPaths {
  bool per_user = false;
  std::string store_file;
  // What a missing per-user store is made from; empty for a copy that keeps its files beside itself.
  std::string store_template;
  // The folder that holds the run log: the store's folder.
  std::string log_directory;
  // The private folder the converter file is written into; empty for a copy beside itself (the run
  // directory is used as it is).
  std::string converter_directory;
  std::string converter_file;
  std::string engine_library;
};

// The paths for `facts`. Pure: reads nothing but its argument.
ProgramPaths ChooseProgramPaths(const PathFacts& facts);

// Everything beside the program in `run_directory`, as a copy that can write its own folder keeps it.
ProgramPaths PathsBesideProgram(const std::string& run_directory);

// The facts for the program in `run_directory`, from the environment (XDG_DATA_HOME, HOME, or the
// password database when HOME is unset, XDG_RUNTIME_DIR) and the file system, with the installed layout
// this build was configured with.
PathFacts GatherPathFacts(const std::string& run_directory);

}  // namespace morvalin
