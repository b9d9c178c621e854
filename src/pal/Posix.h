// What this layer and its users share in calling the system.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>

namespace vesk {

// Repeats a system call for as long as a signal interrupts it.
template <typename Call>
auto Uninterrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) result = call();
    return result;
}

// Owns a file descriptor. A negative value stands for none.
class CDescriptor {
public:
    explicit CDescriptor(int descriptor = -1) : m_descriptor(descriptor) {}
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    ~CDescriptor() { Reset(); }

    operator int() const { return m_descriptor; }
    bool IsOpen() const { return m_descriptor >= 0; }
    bool Close() { return close(std::exchange(m_descriptor, -1)) == 0; }
    // The caller owns the descriptor from now on.
    int Release() { return std::exchange(m_descriptor, -1); }
    void Reset(int descriptor = -1) {
        if (IsOpen()) Close();
        m_descriptor = descriptor;
    }

private:
    int m_descriptor;
};

struct DirectoryCloser {
    void operator()(DIR* stream) const { closedir(stream); }
};
using DirectoryStream = std::unique_ptr<DIR, DirectoryCloser>;

// The next name other than "." and "..", valid until the next call; null at the end.
inline const char* ReadChildName(DIR* stream) {
    while (const dirent* entry = readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") return entry->d_name;
    }
    return nullptr;
}

}  // namespace vesk
