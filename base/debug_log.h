#pragma once
// A small trace of failures that the program otherwise swallows on purpose (a catch-all at a thread's
// edge, a C boundary or an event-loop call). It writes only when the environment asks for it:
//
//   MORVALIN_DEBUG_LOG=-          lines go to standard error
//   MORVALIN_DEBUG_LOG=/some/file lines are appended to that file
//
// Unset or empty, every call returns at once. A line is "<where>: <what>". Thread-safe; a log that
// cannot be written is given up without a word, so tracing never changes what the program does.
#include <string_view>

namespace morvalin {

// True when MORVALIN_DEBUG_LOG names a destination (read once per process).
bool DebugLogEnabled();

void DebugLog(std::string_view where, std::string_view what);

// For use inside a catch block: logs what the exception in flight says (its what() for a
// std::exception, "unknown exception" otherwise). Never throws.
void DebugLogCurrentException(std::string_view where) noexcept;

}  // namespace morvalin
