#pragma once
// The session's request to end the program (SIGTERM at logout or shut-down, SIGINT from a terminal,
// SIGHUP when the terminal goes) closes the main window, so that the program ends the way closing it
// does: the engine saves the state of its downloads and the converter file is removed.
//
// The signals are caught from the first line of the program, so that a session ending at any moment of
// the start-up ends it cleanly: a caught signal is kept until the program can act on it. Before the main
// window exists it closes the message box that is up (a start-up message), and the start-up ends; once
// the window exists and the event loop runs, it closes the window.
class QWidget;

namespace morvalin {

// From now on SIGTERM, SIGINT and SIGHUP are caught and kept. Call first in main, before the toolkit
// starts and before any other thread; later calls do nothing. Returns false (leaving the signals'
// default) when the signals cannot be caught.
bool CatchTerminationSignals();

// Whether one of these signals has been caught since CatchTerminationSignals.
bool TerminationRequested();

// Once the toolkit runs (a QApplication exists), on the UI thread: from now on a caught signal closes
// the modal dialog that is up, if any, until CloseOnTerminationSignals names the window to close.
// Returns false when the signals cannot be caught.
bool CloseDialogsOnTerminationSignals();

// From now on these signals close `main_window` on the UI thread; a signal caught earlier and not yet
// acted on closes it as soon as the event loop runs. Call once, on the UI thread, with a window that
// lives until the event loop ends. Returns false (leaving the signals' default) when the signals cannot
// be caught.
bool CloseOnTerminationSignals(QWidget& main_window);

}  // namespace morvalin
