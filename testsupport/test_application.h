#pragma once
// The one QApplication of a test process that shows windows.
//
// Created on first use and never destroyed: a worker thread may still be ending when the process
// exits, and must not meet a half-destroyed application. Closing a test's last window does not quit
// it, so one test's windows never end the next one's event loops.
class QApplication;

namespace morvalin::test {

QApplication& TestApplication();

}  // namespace morvalin::test
