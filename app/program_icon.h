#pragma once
// The program's own icon for its windows: the desktop's icon theme gives the installed one, and the
// icon built into the program stands in where no theme has it (a copy started from the build folder).
#include <QIcon>

namespace morvalin {

QIcon ProgramIcon();

}  // namespace morvalin
