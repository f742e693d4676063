#pragma once
// The session's request to end the program (SIGTERM at logout or shut-down, SIGINT from a terminal,
// SIGHUP when the terminal goes) closes the main window, so that the program ends the way closing it
// does: the engine saves the state of its downloads and the converter file is removed.
class QWidget;

namespace morvalin {

// From now on these signals close `main_window` on the UI thread. Call once, on the UI thread, with a
// window that lives until the event loop ends. Returns false (leaving the signals' default) when the
// signals cannot be caught.
bool CloseOnTerminationSignals(QWidget& main_window);

}  // namespace morvalin
