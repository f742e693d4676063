#include "p2p/aria2_receive_buffer.h"

#include <aria2/aria2.h>
#include <dlfcn.h>

namespace morvalin::p2p {
namespace {

// aria2::SocketCore::socketRecvBufferSize_, a static int of aria2's socket layer.
constexpr const char* kSettingSymbol = "_ZN5aria210SocketCore21socketRecvBufferSize_E";

int* FindSetting() {
  // Looked up in the libaria2 this library was linked against, wherever it was loaded from: the
  // program loads this library with RTLD_LOCAL, so libaria2 is not in the global scope.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&aria2::sessionNew), &info) == 0 || info.dli_fname == nullptr) {
    return nullptr;
  }
  void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  auto* setting = static_cast<int*>(dlsym(library, kSettingSymbol));
  // The library stays loaded for as long as this one: it is a dependency of it.
  dlclose(library);
  return setting;
}

}  // namespace

bool SetAria2ReceiveBuffer(int bytes) {
  static int* const setting = FindSetting();
  if (setting == nullptr) return false;
  *setting = bytes;
  return true;
}

}  // namespace morvalin::p2p
