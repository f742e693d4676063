#pragma once
// Says what the start-up could not do: a store, data folder or converter folder the program could not
// make or open. Each line goes to stderr (a terminal, or the desktop session's journal) and the first
// into the main window's status bar, where it stays until the poll shows the total speed there. The
// program goes on without what is missing: without a store nothing is kept, as with a missing store
// (with a store that cannot be written, new tasks are not made);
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

// A store that opened but cannot be written now (a read-only file or folder, a full disk), found by a
// write that is rolled back, as a line (UTF-8); empty when it can be written, is not open, or is only
// held by another program for the moment. New tasks are then not made and nothing is kept.
std::string StoreNotWritableText(MainWindow& window);

// Reports `folder_problems`, a store that did not open and one that cannot be written, after
// OnMainWindowCreated. Returns the lines it reported.
std::vector<std::string> ReportStartupProblems(MainWindow& window,
                                               const std::vector<FolderProblem>& folder_problems);

}  // namespace morvalin
