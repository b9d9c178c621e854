#pragma once

#include <array>
#include <optional>
#include <string>

#include "host/image/ImageCommand.h"
#include "host/image/SourceFile.h"
#include "vesk/TrackInfo.h"

namespace vesk {

// What makes a disc boot on a PC: the image, and an El Torito catalog with one entry for it.
class CBootImage {
public:
    // The options must name a boot file. Throws CFailure if it is missing or does not suit the
    // media; if it cannot be opened, that is filed as an error. Of a partition for the emulated
    // disk, prints a warning for each fault of its boot sector that may keep the disc from booting.
    explicit CBootImage(const ImageOptions& options);

    const unsigned char* Catalog() const { return m_catalog.data(); }
    long long Length() const { return m_file.length; }
    PFile* File() { return &m_contents; }
    // In ISO 8859-1, or null.
    const char* Message() const { return m_message ? m_message->c_str() : nullptr; }

private:
    std::string m_path;
    ScannedFile m_file;
    std::array<unsigned char, kSectorSize> m_catalog = {};
    std::optional<std::string> m_message;
    CSourceFile m_contents;
};

}  // namespace vesk
