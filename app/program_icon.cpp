#include "app/program_icon.h"

#include <QString>

// Outside any namespace, as the resource's initialiser is.
static void InitProgramIconResource() { Q_INIT_RESOURCE(program_icon); }

namespace morvalin {

QIcon ProgramIcon() {
  InitProgramIconResource();
  static const QIcon icon =
      QIcon::fromTheme(QStringLiteral("example.morvalin.Morvalin"),
                       QIcon(QStringLiteral(":/morvalin/example.morvalin.Morvalin.svg")));
  return icon;
}

}  // namespace morvalin
