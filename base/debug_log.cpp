#include "base/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

namespace morvalin {
namespace {

struct Destination {
  std::FILE* file = nullptr;  // null: tracing is off (or the file could not be opened)
};

// Opened once and never closed: a late trace from a thread that ends after main still has a place
// to go, and the process's end flushes it. Both objects are trivially destructible statics rather
// than heap objects, so they stay usable to the end and are never taken for leaks when a library
// that used them (the engine, loaded with dlopen) is unloaded.
Destination& TheDestination() {
  static Destination destination = [] {
    Destination d;
    const char* where = std::getenv("MORVALIN_DEBUG_LOG");
    if (where == nullptr || *where == '\0') return d;
    if (std::string_view(where) == "-") {
      d.file = stderr;
    } else {
      d.file = std::fopen(where, "a");
    }
    return d;
  }();
  return destination;
}

std::mutex& TheMutex() {
  static std::mutex mutex;  // constant-initialised; its destructor does nothing on this platform
  return mutex;
}

}  // namespace

bool DebugLogEnabled() { return TheDestination().file != nullptr; }

void DebugLog(std::string_view where, std::string_view what) {
  std::FILE* file = TheDestination().file;
  if (file == nullptr) return;
  std::lock_guard lock(TheMutex());
  std::fprintf(file, "%.*s: %.*s\n", static_cast<int>(where.size()), where.data(),
               static_cast<int>(what.size()), what.data());
  std::fflush(file);
}

void DebugLogCurrentException(std::string_view where) noexcept {
  if (!DebugLogEnabled()) return;
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      DebugLog(where, e.what());
    } catch (...) {
      DebugLog(where, "unknown exception");
    }
  } catch (...) {
    // Out of memory while formatting: the trace is dropped.
  }
}

}  // namespace morvalin
