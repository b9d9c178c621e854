#include "robohub/VeskRoboDLLInfo.h"

#include "pal/DebugOut.h"

namespace vesk {

CVeskRoboDLLInfo::CVeskRoboDLLInfo(const char* identifier, unsigned long versionNumber,
                                   int canConfigure, const char* path)
    : m_identifier(identifier),
      m_versionNumber(versionNumber),
      m_canConfigure(canConfigure),
      m_path(path) {
    CDebugOut::DummyOut("Adding Driver '%s' Version %i.%i (%s)\n", identifier,
                        MajorVersion(versionNumber), MinorVersion(versionNumber), path);
}

const char* CVeskRoboDLLInfo::GetIdentifier() const {
    return m_identifier ? m_identifier->c_str() : nullptr;
}

const char* CVeskRoboDLLInfo::GetDLLName() const { return m_path ? m_path->c_str() : nullptr; }

}  // namespace vesk
