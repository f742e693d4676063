/*
 * Makes names safe for a task's directory, joins and compares paths, and removes what an
 * unfinished download leaves. SafeFileName replaces path-breaking bytes and cuts long names with
 * CutUtf8, keeping a short extension. ComparablePath and FileKey reduce a path to one spelling for
 * comparison. DeleteTempFiles removes the partial file only after its control file.
 */
#include "p2p/file_names.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/numbered_names.h"

namespace morvalin::p2p {
namespace {

// An extension is kept whole when a long name is cut, if it is at most this long (dot included).
constexpr std::size_t kMaxKeptExtension = 16;

}  // namespace

std::string SafeFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (c == '/' || c == '\0') c = '_';
  }
  // The same length is kept, so "_" and "__" map to themselves.
  if (safe == "." || safe == "..") return std::string(safe.size(), '_');
  if (safe.size() <= kMaxFileNameBytes) return safe;

  const std::size_t dot = safe.rfind('.');
  std::string_view extension;
  // dot > 0 keeps a name like ".xxx" from being all extension. For example, 300 x's plus ".mp3"
  // keep ".mp3", and the stem is cut to 249 − 4 = 245 bytes.
  if (dot != std::string::npos && dot > 0 && safe.size() - dot <= kMaxKeptExtension) {
    extension = std::string_view(safe).substr(dot);
  }
  std::string_view stem = std::string_view(safe).substr(0, safe.size() - extension.size());
  std::string cut(CutUtf8(stem, kMaxFileNameBytes - extension.size()));
  cut += extension;
  return cut;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string ComparablePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // If no absolute form can be made, the path is normalised as given.
  if (ec) absolute = path;
  return absolute.lexically_normal().string();
}

std::string FileKey(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(ComparablePath(path), ec);
  return ec ? ComparablePath(path) : resolved.string();
}

bool DeleteTempFiles(const std::string& path) {
  if (path.empty()) return false;
  const std::string control = path + std::string(kControlSuffix);
  // Without a control file the path may be a finished download, so it is left alone; the result of
  // unlinking the partial file is not checked.
  if (::unlink(control.c_str()) != 0) return false;
  ::unlink(path.c_str());
  return true;
}

}  // namespace morvalin::p2p
