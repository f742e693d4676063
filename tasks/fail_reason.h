#pragma once
// The engine's reason for a failed task, in words for the run log.
#include <cstdint>
#include <string>

namespace morvalin {

// The words for a TaskInfoBlock's fail_code (code page 936); an HTTP status kept in the code is named
// with its number ("文件不存在（HTTP 404）"). A code the engine does not list is shown as a number.
std::string DownloadFailureText(std::int32_t fail_code);

}  // namespace morvalin
