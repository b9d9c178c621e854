// The names that the builder makes itself, and the choice of the name that an item goes by.
#pragma once

#include <optional>

#include "common/HostTree.h"
#include "pal/BasicString.h"
#include "vesk/NameBuffer.h"

namespace vesk {

// A name of one character.
template <CFileSystemNameBuffer::Type NameType>
class CNameConstant : public CFileSystemNameBuffer {
public:
    explicit CNameConstant(char character) : m_unit{0, static_cast<unsigned char>(character)} {}

    const unsigned char* begin() const override { return std::end(m_unit) - size(); }
    unsigned int size() const override { return NameType == kJoliet ? 2 : 1; }
    Type type() const override { return NameType; }

private:
    unsigned char m_unit[2];
};

using CISO9660FileSystemNameConstant = CNameConstant<CFileSystemNameBuffer::kISO9660>;
using CJolietFileSystemNameConstant = CNameConstant<CFileSystemNameBuffer::kJoliet>;

// ECMA-119, 7.6.2: what a directory calls itself and its parent.
inline const CISO9660FileSystemNameConstant kSelfIdentifier('\0');
inline const CISO9660FileSystemNameConstant kParentIdentifier('\1');

// A name that owns its text.
template <typename T, CFileSystemNameBuffer::Type NameType>
class CNameBufferTemplate : public CFileSystemNameBuffer, public CBasicString<T> {
public:
    using CBasicString<T>::operator=;

    const unsigned char* begin() const override {
        return reinterpret_cast<const unsigned char*>(static_cast<const T*>(*this));
    }
    unsigned int size() const override { return this->GetLength() * sizeof(T); }
    Type type() const override { return NameType; }
};

using CPlainNameBuffer = CNameBufferTemplate<char, CFileSystemNameBuffer::kPlain>;

// Stores the name as 8-bit text. Returns 1, or 0 for a name of no known type.
int ConvertNameBuffer(const CFileSystemNameBuffer& source, CPlainNameBuffer& target);

// Borrows the name that an item has in the tree of that type. With `enhanced`, the ISO tree has
// ISO 9660:1999 names, which are the Joliet names as 8-bit text.
class CNameInTree {
public:
    CNameInTree(CFileSystemItem& item, CFileSystemNameBuffer::Type tree, bool enhanced);

    // Null if the item has no such name.
    const CFileSystemNameBuffer* Buffer() const {
        return m_converted ? &*m_converted : m_borrowed.Buffer();
    }

private:
    CEntryName m_borrowed;
    std::optional<CPlainNameBuffer> m_converted;
};

}  // namespace vesk
