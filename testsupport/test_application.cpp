/*
 * Hands out one process-wide QApplication, reusing an instance that already exists or else making
 * one with a fixed one-entry argument list.
 */
#include "testsupport/test_application.h"

#include <QApplication>

namespace morvalin::test {

QApplication& TestApplication() {
  static QApplication* app = [] {
    // These are static because QApplication keeps references to argc and argv for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "morvalin_test";
    static char* argv[] = {name, nullptr};
    auto* created = QApplication::instance() != nullptr ? static_cast<QApplication*>(QApplication::instance())
                                                        : new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return created;
  }();
  return *app;
}

}  // namespace morvalin::test
