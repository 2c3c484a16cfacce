#include "batch/pack/ArchiveLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace atloconv::batch::pack {

namespace {

struct Loaded {
  Loaded() = default;
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  Loaded(Loaded&& other) noexcept
      : calls(other.calls), why(std::move(other.why)), ok(other.ok), library(std::exchange(other.library, nullptr)) {}
  Loaded& operator=(Loaded&&) = delete;
  // At the process's exit, once every thread that read a pack has ended:
  // the loader's records of the library go with it.
  ~Loaded() {
    if (library != nullptr) (void)dlclose(library);
  }

  ArchiveCalls calls;
  std::string why;
  bool ok = false;
  void* library = nullptr;
};

template <typename Call>
bool Bind(void* library, const char* name, Call& call) noexcept {
  call = reinterpret_cast<Call>(dlsym(library, name));  // NOLINT: how dlsym's result is used
  return call != nullptr;
}

// The library stays loaded until the process ends: a member's bytes may be
// read on any worker until then.
Loaded Load() noexcept {
  Loaded loaded;
  try {
    void* library = dlopen(ATLO_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      // Once, inside the static's guarded start: no other dlerror races it.
      const char* error = dlerror();  // NOLINT(concurrency-mt-unsafe)
      loaded.why = "libarchive cannot be loaded (";
      loaded.why += error != nullptr ? error : ATLO_LIBARCHIVE_SONAME;
      loaded.why += ')';
      return loaded;
    }
    loaded.library = library;
    bool ok = true;
#define ATLO_ARCHIVE_BIND(name) ok = ok && Bind(library, #name, loaded.calls.name);
    ATLO_ARCHIVE_CALLS(ATLO_ARCHIVE_BIND)
#undef ATLO_ARCHIVE_BIND
    if (!ok) loaded.why = ATLO_LIBARCHIVE_SONAME " lacks a call this program needs";
    loaded.ok = ok;
  } catch (...) {
    loaded.why.clear();  // no memory for the reason: the caller says so
  }
  return loaded;
}

}  // namespace

const ArchiveCalls* ArchiveLibrary(std::string& why) noexcept {
  static const Loaded loaded = Load();
  if (loaded.ok) return &loaded.calls;
  try {
    why = loaded.why.empty() ? "libarchive cannot be loaded" : loaded.why;
  } catch (...) {
    why.clear();
  }
  return nullptr;
}

}  // namespace atloconv::batch::pack
