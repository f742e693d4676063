/*
 * Tests ChooseProgramPaths as a pure function of PathFacts. A writable copy that is not installed
 * keeps everything beside itself; a table of installed and read-only variants, each one small
 * change to a single baseline, checks the store, template, converter folder and engine library.
 * For every variant the log folder and converter file are derived from the expected store and
 * converter folder, and none of the written paths may lie under the installed prefix. A last test
 * covers an install whose prefix is the user's own ~/.local.
 */
#include "platform/user_paths.h"

#include <gtest/gtest.h>

namespace morvalin {
namespace {

// An installed copy in /opt/m/bin, with a user whose home is /home/u and whose runtime folder exists.
PathFacts Installed() {
  // The baseline that every table case changes: an install under /opt/m whose bin folder cannot be
  // written.
  PathFacts facts;
  facts.run_directory = "/opt/m/bin";
  facts.run_directory_writable = false;
  facts.installed_template_subdir = "../share/morvalin/template";
  facts.installed_library_subdir = "../lib/morvalin";
  facts.installed_template_exists = true;
  facts.home = "/home/u";
  facts.xdg_runtime_dir = "/run/user/1000";
  facts.runtime_directory_exists = true;
  return facts;
}

TEST(UserPaths, CopyThatCanWriteItsFolderKeepsEverythingBesideItself) {
  PathFacts facts = Installed();
  facts.run_directory = "/work/build/bin";
  facts.run_directory_writable = true;
  // Without the installed template and with a writable folder this is the beside-the-program case;
  // the store beside it plays no part in that choice.
  facts.installed_template_exists = false;
  facts.store_beside_exists = true;
  facts.engine_beside_exists = true;
  const ProgramPaths paths = ChooseProgramPaths(facts);
  EXPECT_FALSE(paths.per_user);
  EXPECT_EQ(paths.store_file, "/work/build/bin/data/Data.mdb");
  EXPECT_EQ(paths.store_template, "");
  EXPECT_EQ(paths.log_directory, "/work/build/bin/data");
  EXPECT_EQ(paths.converter_directory, "");
  EXPECT_EQ(paths.converter_file, "/work/build/bin/zaruzuv3.exe");
  EXPECT_EQ(paths.engine_library, "/work/build/bin/p2p.so");
}

TEST(UserPaths, InstalledCopyUsesTheUsersFolders) {
  struct Case {
    const char* name;
    void (*adjust)(PathFacts&);
    const char* store;
    const char* store_template;
    const char* converter_directory;
    const char* engine;
  };
  // The trailing slash in "/data/u/" is dropped; the cases with the runtime folder missing fall
  // back to the data folder's run/; with no home the store is empty while the converter stays in
  // the runtime folder, and with neither the store and the converter folder are both empty.
  const Case cases[] = {
      {"defaults", [](PathFacts&) {}, "/home/u/.local/share/morvalin/Data.mdb",
       "/opt/m/share/morvalin/template/Data.mdb", "/run/user/1000/morvalin", "/opt/m/lib/morvalin/p2p.so"},
      // A prefix the user can write (~/.local) is still never written into.
      {"writable prefix", [](PathFacts& f) { f.run_directory_writable = true; },
       "/home/u/.local/share/morvalin/Data.mdb", "/opt/m/share/morvalin/template/Data.mdb",
       "/run/user/1000/morvalin", "/opt/m/lib/morvalin/p2p.so"},
      {"XDG_DATA_HOME", [](PathFacts& f) { f.xdg_data_home = "/data/u/"; }, "/data/u/morvalin/Data.mdb",
       "/opt/m/share/morvalin/template/Data.mdb", "/run/user/1000/morvalin", "/opt/m/lib/morvalin/p2p.so"},
      {"relative XDG_DATA_HOME is ignored", [](PathFacts& f) { f.xdg_data_home = "data"; },
       "/home/u/.local/share/morvalin/Data.mdb", "/opt/m/share/morvalin/template/Data.mdb",
       "/run/user/1000/morvalin", "/opt/m/lib/morvalin/p2p.so"},
      {"runtime folder missing", [](PathFacts& f) { f.runtime_directory_exists = false; },
       "/home/u/.local/share/morvalin/Data.mdb", "/opt/m/share/morvalin/template/Data.mdb",
       "/home/u/.local/share/morvalin/run", "/opt/m/lib/morvalin/p2p.so"},
      {"runtime folder unset",
       [](PathFacts& f) {
         f.xdg_runtime_dir = "";
         f.runtime_directory_exists = false;
       },
       "/home/u/.local/share/morvalin/Data.mdb", "/opt/m/share/morvalin/template/Data.mdb",
       "/home/u/.local/share/morvalin/run", "/opt/m/lib/morvalin/p2p.so"},
      {"no home at all", [](PathFacts& f) { f.home = ""; }, "", "/opt/m/share/morvalin/template/Data.mdb",
       "/run/user/1000/morvalin", "/opt/m/lib/morvalin/p2p.so"},
      {"no home and no runtime folder",
       [](PathFacts& f) {
         // With no data folder the run/ fallback is empty too, so the converter has no place at
         // all.
         f.home = "";
         f.runtime_directory_exists = false;
       },
       "", "/opt/m/share/morvalin/template/Data.mdb", "", "/opt/m/lib/morvalin/p2p.so"},
      {"engine beside the program", [](PathFacts& f) { f.engine_beside_exists = true; },
       "/home/u/.local/share/morvalin/Data.mdb", "/opt/m/share/morvalin/template/Data.mdb",
       "/run/user/1000/morvalin", "/opt/m/bin/p2p.so"},
      // A delivered folder the user cannot write: its own store is the template; the engine is beside it.
      {"read-only unpacked folder",
       [](PathFacts& f) {
         // Not installed but not writable either (the baseline), so still per-user, with the store
         // beside the program as the template.
         f.installed_template_exists = false;
         f.store_beside_exists = true;
       },
       "/home/u/.local/share/morvalin/Data.mdb", "/opt/m/bin/data/Data.mdb", "/run/user/1000/morvalin",
       "/opt/m/bin/p2p.so"},
      {"read-only unpacked folder without a store", [](PathFacts& f) { f.installed_template_exists = false; },
       "/home/u/.local/share/morvalin/Data.mdb", "", "/run/user/1000/morvalin", "/opt/m/bin/p2p.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathFacts facts = Installed();
    c.adjust(facts);
    const ProgramPaths paths = ChooseProgramPaths(facts);
    EXPECT_TRUE(paths.per_user);
    EXPECT_EQ(paths.store_file, c.store);
    EXPECT_EQ(paths.store_template, c.store_template);
    EXPECT_EQ(paths.converter_directory, c.converter_directory);
    EXPECT_EQ(paths.engine_library, c.engine);
    // The run log lives beside the store; the converter file inside its private folder.
    const std::string store = c.store;
    // The expected log folder is the expected store's folder, or empty when there is no store.
    EXPECT_EQ(paths.log_directory, store.empty() ? "" : store.substr(0, store.rfind('/')));
    const std::string converter_directory = c.converter_directory;
    EXPECT_EQ(paths.converter_file,
              converter_directory.empty() ? "" : converter_directory + "/" + std::string(kConverterFileName));
    // rfind from position 0 tests for a prefix; an empty path returns npos and passes.
    for (const std::string* written : {&paths.store_file, &paths.converter_file, &paths.log_directory}) {
      EXPECT_NE(written->rfind("/opt/m/", 0), 0u) << *written << " lies in the installed prefix";
    }
  }
}

// Installed under ~/.local, the program's share/morvalin/ is also the user's data folder: the template
// this build installs must still never be taken for the user's store.
TEST(UserPaths, TemplateInstalledUnderTheUsersOwnPrefixIsNotTheStore) {
  // The gathered facts come from this machine; the fields the store and template depend on are
  // then set by hand, while the template subdir configured for this build is kept.
  PathFacts facts = GatherPathFacts("/home/u/.local/bin");
  facts.installed_template_exists = true;
  facts.xdg_data_home = "";
  facts.home = "/home/u";
  const ProgramPaths paths = ChooseProgramPaths(facts);
  EXPECT_EQ(paths.store_file, "/home/u/.local/share/morvalin/Data.mdb");
  // The store is share/morvalin/Data.mdb under the prefix; the template, reached through the
  // build's template subdir, must not resolve to that same file.
  EXPECT_NE(paths.store_template, paths.store_file);
  // The template is still resolved from the run directory, so it lies inside the user's own
  // prefix.
  EXPECT_EQ(paths.store_template.rfind("/home/u/.local/", 0), 0u) << paths.store_template;
}

}  // namespace
}  // namespace morvalin
