#include "host/Program.h"

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <system_error>

#include "pal/DynamicLoading.h"

namespace vesk {

std::string OnOneLine(std::string_view text) {
    constexpr unsigned char kDelete = 0x7F;
    std::string line;
    for (const unsigned char byte : text) {
        char escape[sizeof "\\x00"];
        if (byte >= ' ' && byte != kDelete) {
            line += static_cast<char>(byte);
        } else {
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            line += escape;
        }
    }
    return line;
}

std::string InUnits(long long bytes) {
    constexpr double kMiB = 1024 * 1024;
    constexpr double kNextUnit = 1024;
    constexpr double kHalfADecimal = 0.05;
    // From here on, one decimal would show 1024.0 of a unit rather than 1.0 of the next.
    constexpr double kMostOfAUnit = kNextUnit - kHalfADecimal;
    constexpr const char* kUnits[] = {"MiB", "GiB", "TiB"};
    double amount = static_cast<double>(bytes) / kMiB;
    std::size_t unit = 0;
    for (; amount >= kMostOfAUnit && unit + 1 < std::size(kUnits); ++unit) amount /= kNextUnit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", amount, kUnits[unit]);
    return text;
}

CFailure::CFailure(const std::string& what, int systemError)
    : std::runtime_error(what + ": " + std::generic_category().message(systemError)) {}

ExitStatus FinishOutput(const std::string& done) {
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    std::cout.flush();
    if (std::cout && flushed && !std::ferror(stdout)) return kDone;
    const std::string what =
        (done.empty() ? "" : done + ", but ") + "cannot write to the standard output";
    // An earlier write may have failed, and its reason is gone.
    if (flushed) throw CFailure(what);
    throw CFailure(what, error);
}

void PrintError(std::string_view text) {
    std::fprintf(stderr, "veskhost: %s\n", OnOneLine(text).c_str());
}

void PrintWarning(std::string_view text) { PrintError("warning: " + std::string(text)); }

std::filesystem::path ResolvePath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) throw CFailure(path, errno);
    return resolved;
}

std::filesystem::path LibraryFolder() {
    return ResolvePath("/proc/self/exe").parent_path().parent_path() / "lib";
}

CLoadedPlugin::CLoadedPlugin(const std::string& fileName)
    : m_path(LibraryFolder() / fileName), m_library(LoadLibrary(m_path.c_str())) {
    if (!m_library) throw CFailure(std::string("cannot load a plug-in: ") + dlerror());
}

CLoadedPlugin::~CLoadedPlugin() { FreeLibrary(m_library); }

void* CLoadedPlugin::Address(const char* name) const {
    void* address = GetProcAddress(m_library, name);
    if (!address) throw CFailure(m_path + " has no entry " + name);
    return address;
}

}  // namespace vesk
