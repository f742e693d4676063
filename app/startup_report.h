#pragma once
// Says what the start-up could not do: a store, data folder or converter folder the program could not
// make or open. Each line goes to stderr (a terminal, or the desktop session's journal) and the first
// into the main window's status bar, where it stays until the poll shows the total speed there. The
// program goes on without what is missing: without a store nothing is kept, as with a missing store;
// without the converter folder Flash-video downloads stay as they are.
#include <string>
#include <vector>

#include "platform/user_folders.h"

namespace morvalin {

class MainWindow;

// One line (UTF-8) saying what could not be done, why, and what follows from it.
std::string StartupProblemText(const FolderProblem& problem);

// A store file the start-up found but could not open (damaged, or not this program's), as a line
// (UTF-8); empty when the store opened or there is no store file.
std::string StoreNotOpenText(MainWindow& window);

// Reports `folder_problems` and a store that did not open, after OnMainWindowCreated. Returns the lines
// it reported.
std::vector<std::string> ReportStartupProblems(MainWindow& window,
                                               const std::vector<FolderProblem>& folder_problems);

}  // namespace morvalin
