#include "refhost/module.h"

#include <dlfcn.h>

#include <utility>

#include "refhost/module_file.h"

namespace refhost {

Module::Module(std::string modulePath, PropertyList list, void *handle, fx::EffectMainFn entryPoint)
    : path_(std::move(modulePath)),
      properties_(std::move(list)),
      library_(handle),
      entry_(entryPoint) {}

Module::~Module() {
  if (library_ != nullptr) dlclose(library_);
}

std::unique_ptr<Module> Module::load(const std::string &path, std::string &error) {
  PropertyList properties;
  // The property list is read from the file before any of its code can run.
  error = readModuleProperties(path, properties);
  if (!error.empty()) return nullptr;
  // A path without "/" would make dlopen search the library path instead.
  const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
  dlerror();
  void *library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *reason = dlerror();
    error = path + ": cannot be loaded: " + (reason != nullptr ? reason : "unknown reason");
    return nullptr;
  }
  dlerror();
  void *symbol = dlsym(library, properties.entryPoint.c_str());
  if (symbol == nullptr) {
    error = path + ": entry point '" + properties.entryPoint + "' does not resolve";
    dlclose(library);
    return nullptr;
  }
  // The interface defines the entry point as a C function with this signature.
  const auto entry = reinterpret_cast<fx::EffectMainFn>(symbol);
  error.clear();
  return std::unique_ptr<Module>(new Module(path, std::move(properties), library, entry));
}

}  // namespace refhost
