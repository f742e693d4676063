#pragma once
// The real main window over the fake engine, shown offscreen, with a copy of a store file as the
// store of its run folder: the window as the program builds it, for the benchmarks' ticks and task
// creation.
#include <QApplication>
#include <filesystem>
#include <string>

#include "app/global_objects.h"
#include "app/main_window.h"
#include "engine/fake_engine.h"

namespace morvalin::bench {

struct ShownMainWindow {
  // Copies `store` to `run`/data/Data.mdb (over an earlier copy) and builds and shows the window there.
  ShownMainWindow(const std::string& store, const std::string& run)
      : run_folder(CopyIntoRunFolder(store, run)), window(globals, engine, run_folder) {
    window.OnMainWindowCreated();
    window.show();
    QApplication::processEvents();
  }
  ~ShownMainWindow() { window.close(); }
  ShownMainWindow(const ShownMainWindow&) = delete;
  ShownMainWindow& operator=(const ShownMainWindow&) = delete;

  static std::string CopyIntoRunFolder(const std::string& store, const std::string& run) {
    std::filesystem::create_directories(run + "/data");
    std::filesystem::copy_file(store, run + "/data/Data.mdb",
                               std::filesystem::copy_options::overwrite_existing);
    return run;
  }

  std::string run_folder;
  test::FakeEngine engine;
  GlobalObjects globals;
  MainWindow window;
};

}  // namespace morvalin::bench
