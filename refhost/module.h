// A loaded module: its property list, read before loading, and its entry
// point. Sessions borrow it; it must outlive them.
#pragma once

#include <memory>
#include <string>

#include "host/services.h"
#include "refhost/property_list.h"

namespace refhost {

class Module {
 public:
  // Reads the property list, then dlopen(RTLD_NOW | RTLD_LOCAL) and resolves
  // the entry point the list names. Null with `error` set on failure.
  static std::unique_ptr<Module> load(const std::string &path, std::string &error);

  ~Module();
  Module(const Module &) = delete;
  Module &operator=(const Module &) = delete;

  const std::string &path() const { return path_; }
  const PropertyList &properties() const { return properties_; }
  fx::EffectMainFn entry() const { return entry_; }

 private:
  Module(std::string modulePath, PropertyList list, void *handle, fx::EffectMainFn entryPoint);

  std::string path_;
  PropertyList properties_;
  void *library_ = nullptr;
  fx::EffectMainFn entry_ = nullptr;
};

}  // namespace refhost
