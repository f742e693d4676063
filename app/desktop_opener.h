#pragma once
// Opens a file or a folder in the desktop's own program for it, and tells when that could not be done.
#include <QString>
#include <functional>

class QObject;

namespace morvalin {

// Hands `path` to the desktop. `failed` runs later, on `owner`'s thread, when no program could open it:
// on X11 and Wayland desktops `xdg-open` is not installed, or it ends in failure (no program handles
// the type, or the one it chose did not start). Returns at once; a program that opens the path and
// stays open is never waited for.
void OpenWithDesktop(const QString& path, QObject* owner, std::function<void()> failed);

}  // namespace morvalin
