#pragma once

#include <cstring>

namespace vesk {

// A name in one naming system. Generators go by size() and need no terminator.
class CFileSystemNameBuffer {
public:
    enum Type : int {
        kISO9660 = 0,  // 8-bit characters as they go into the directory record, without version.
        kJoliet = 1,   // 16-bit units, big-endian.
        kPlain = 2,    // 8-bit text.
    };

    virtual ~CFileSystemNameBuffer() = default;

    virtual const unsigned char* begin() const = 0;
    // In bytes.
    virtual unsigned int size() const = 0;
    virtual Type type() const = 0;
};

// A name in memory that belongs to someone else. Copies share the bytes.
class CConstFileSystemNameBuffer : public CFileSystemNameBuffer {
public:
    CConstFileSystemNameBuffer(const unsigned char* bytes, unsigned int size, Type type)
        : m_bytes(bytes), m_size(size), m_type(type) {}
    explicit CConstFileSystemNameBuffer(const char* isoName)
        : CConstFileSystemNameBuffer(reinterpret_cast<const unsigned char*>(isoName),
                                     static_cast<unsigned int>(std::strlen(isoName)), kISO9660) {}

    const unsigned char* begin() const override { return m_bytes; }
    unsigned int size() const override { return m_size; }
    Type type() const override { return m_type; }

private:
    const unsigned char* m_bytes;
    unsigned int m_size;
    Type m_type;
};

}  // namespace vesk
