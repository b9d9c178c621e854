#include "isofs/NameBuffers.h"

#include "common/text/CodePages.h"

namespace vesk {

int ConvertNameBuffer(const CFileSystemNameBuffer& source, CPlainNameBuffer& target) {
    switch (source.type()) {
        case CFileSystemNameBuffer::kJoliet:
            target = TextOfJolietName<char>(&source);
            return 1;
        case CFileSystemNameBuffer::kISO9660:
        case CFileSystemNameBuffer::kPlain:
            target = CBasicString<char>(reinterpret_cast<const char*>(source.begin()),
                                        static_cast<int>(source.size()));
            return 1;
    }
    return 0;
}

CNameInTree::CNameInTree(CFileSystemItem& item, CFileSystemNameBuffer::Type tree, bool enhanced)
    : m_borrowed(item, enhanced ? CFileSystemNameBuffer::kJoliet : tree) {
    if (enhanced && tree == CFileSystemNameBuffer::kISO9660 && m_borrowed.Buffer()) {
        ConvertNameBuffer(*m_borrowed.Buffer(), m_converted.emplace());
    }
}

}  // namespace vesk
