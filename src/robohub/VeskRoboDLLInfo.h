#pragma once

#include <optional>
#include <string>

#include "vesk/RoboManager.h"

namespace vesk {

// Owns its texts, so that it outlives the library which they came from.
class CVeskRoboDLLInfo : public IVeskRoboDLLInfo {
public:
    // The empty description.
    CVeskRoboDLLInfo() = default;
    // Neither text is null.
    CVeskRoboDLLInfo(const char* identifier, unsigned long versionNumber, int canConfigure,
                     const char* path);
    CVeskRoboDLLInfo(const CVeskRoboDLLInfo&) = default;
    virtual CVeskRoboDLLInfo& operator=(const CVeskRoboDLLInfo&) = default;

    const char* GetIdentifier() const override;
    unsigned long GetVersionNumber() const override { return m_versionNumber; }
    int CanConfigure() const override { return m_canConfigure; }
    const char* GetDLLName() const override;

private:
    std::optional<std::string> m_identifier;
    unsigned long m_versionNumber = 0;
    int m_canConfigure = 0;
    std::optional<std::string> m_path;
};

}  // namespace vesk
