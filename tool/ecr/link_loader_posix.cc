// dlopen/dlsym behind LoadLink.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "ecr/link_loader.h"

namespace tmx::ecr {

namespace {

template <typename F>
bool Resolve(void* handle, const char* name, F& fn, std::string* why) {
  fn = reinterpret_cast<F>(dlsym(handle, name));
  if (fn) return true;
  if (why) *why = std::string("the link library has no function ") + name;
  return false;
}

}  // namespace

const LinkApi* LoadLink(std::string* why) {
  static std::mutex lock;
  static LinkApi api;
  static bool loaded = false;
  std::lock_guard<std::mutex> guard(lock);
  if (loaded) return &api;

  const char* override = std::getenv("TILLWIRE_LIBRARY");
  const char* name = override && *override ? override : "libTillwire.so";
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (why) {
      const char* err = dlerror();
      *why = err ? err : std::string("cannot load ") + name;
    }
    return nullptr;
  }
  LinkApi a{};
  bool ok = Resolve(handle, "OpenPort", a.OpenPort, why) &&
            Resolve(handle, "SetTimeout", a.SetTimeout, why) &&
            Resolve(handle, "VezoZudUdodIru", a.VezoZudUdodIru, why) &&
            Resolve(handle, "GetPacket", a.GetPacket, why) &&
            Resolve(handle, "ClosePort", a.ClosePort, why) &&
            Resolve(handle, "PutBmp", a.PutBmp, why) &&
            Resolve(handle, "TwStringLength", a.TwStringLength, why) &&
            Resolve(handle, "TwFreeString", a.TwFreeString, why) &&
            Resolve(handle, "TwSetTextHandler", a.TwSetTextHandler, why) &&
            Resolve(handle, "TwSetMessageBoxHandler", a.TwSetMessageBoxHandler, why) &&
            Resolve(handle, "TwSetPortDevice", a.TwSetPortDevice, why);
  if (!ok) {
    dlclose(handle);
    return nullptr;
  }
  api = a;
  loaded = true;  // the handle stays open for the life of the process
  return &api;
}

}  // namespace tmx::ecr
