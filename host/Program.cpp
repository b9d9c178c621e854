#include "host/Program.h"

#include <dlfcn.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <system_error>

#include "host/StandardOutput.h"
#include "pal/DynamicLoading.h"

namespace vesk {

namespace {

// How many bytes of the text's start make one character that a terminal shows as it is: valid,
// shortest-form UTF-8 of no control character and no surrogate. 0 if they do not.
std::size_t PrintableLength(std::string_view text) {
    constexpr unsigned char kDelete = 0x7F;
    constexpr char32_t kLastC1Control = 0x9F;
    constexpr char32_t kFirstSurrogate = 0xD800;
    constexpr char32_t kLastSurrogate = 0xDFFF;
    constexpr char32_t kLastCharacter = 0x10FFFF;
    constexpr int kContinuationBits = 6;
    // The smallest character that needs 2, 3 and 4 bytes: a smaller one would be an overlong form.
    constexpr char32_t kFirstOfLength[] = {0, 0, 0x80, 0x800, 0x10000};

    const auto lead = static_cast<unsigned char>(text.front());
    if (lead < 0x80) return lead >= ' ' && lead != kDelete ? 1 : 0;
    const auto length = static_cast<std::size_t>(std::countl_one(lead));
    if (length < 2 || length > 4 || text.size() < length) return 0;
    char32_t character = lead & (0x7FU >> length);
    for (const auto next : text.substr(1, length - 1)) {
        if (std::countl_one(static_cast<unsigned char>(next)) != 1) return 0;
        character = character << kContinuationBits | (next & 0x3FU);
    }
    const bool valid = character >= kFirstOfLength[length] && character <= kLastCharacter &&
                       (character < kFirstSurrogate || character > kLastSurrogate);
    return valid && character > kLastC1Control ? length : 0;
}

}  // namespace

std::string OnOneLine(std::string_view text) {
    std::string line;
    while (!text.empty()) {
        std::size_t length = PrintableLength(text);
        if (length > 0) {
            line += text.substr(0, length);
        } else {
            char escape[sizeof "\\x00"];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[0]));
            line += escape;
            length = 1;
        }
        text.remove_prefix(length);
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
    // An earlier write may have failed, and only std::cout keeps its reason.
    if (flushed && OutputFailure() == 0) throw CFailure(what);
    throw CFailure(what, flushed ? OutputFailure() : error);
}

namespace {

// Set before the prompt goes out: a line that comes between begins with an empty one, rather than
// after the prompt.
std::atomic<bool> promptLineOpen = false;
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void PrintError(std::string_view text) {
    std::fprintf(stderr, "%sveskhost: %s\n", TakePromptLine() ? "\n" : "", OnOneLine(text).c_str());
}

void PrintPrompt(std::string_view text) {
    promptLineOpen = true;
    std::fprintf(stderr, "%.*s", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

void EndPrompt(bool answerEndsTheLine) {
    if (TakePromptLine() && !answerEndsTheLine) std::fputc('\n', stderr);
}

bool TakePromptLine() { return promptLineOpen.exchange(false); }

void PrintWarning(std::string_view text) { PrintError("warning: " + std::string(text)); }

// An empty path names nothing, though some calls take it for the current folder.
void CheckIsGiven(const std::string& path, const std::string& argument, const std::string& what) {
    if (path.empty()) throw CFailure(argument + " is an empty path, which names no " + what);
}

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
