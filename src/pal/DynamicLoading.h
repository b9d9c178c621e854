#pragma once

namespace vesk {

// Loads a shared library and binds all its symbols at once. Null on failure.
void* LoadLibrary(const char* path);

// Null if the library does not export the symbol.
void* GetProcAddress(const void* library, const char* name);

// Gives up one reference to the library. 0 on success.
int FreeLibrary(const void* library);

}  // namespace vesk
