#include "pal/DynamicLoading.h"

#include <dlfcn.h>

namespace vesk {

// To the system a null or empty path, and a null library, mean the program itself.

void* LoadLibrary(const char* path) { return path && *path ? dlopen(path, RTLD_NOW) : nullptr; }

void* GetProcAddress(const void* library, const char* name) {
    return library && name ? dlsym(const_cast<void*>(library), name) : nullptr;
}

int FreeLibrary(const void* library) { return library ? dlclose(const_cast<void*>(library)) : -1; }

}  // namespace vesk
