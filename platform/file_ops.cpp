/*
 * Implements the file helpers with stdio, iostreams, POSIX calls and std::filesystem, turning
 * failures into a false or empty result rather than an exception.
 */
#include "platform/file_ops.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace morvalin {

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs even after a short fwrite, and its result counts too, since buffered bytes are
  // written out there.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SetOwnerOnlyExecutable(const std::string& path) { return ::chmod(path.c_str(), 0700) == 0; }

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The error_code overloads report errors in ec instead of throwing; an error gives false.
  return std::filesystem::exists(path, ec);
}

bool PathEntryExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool DeleteFileAt(const std::string& path) {
  std::error_code ec;
  return std::filesystem::remove(path, ec);
}

}  // namespace morvalin
