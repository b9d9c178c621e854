// veskhost robot: lists the drivers, and drives a Primera Composer through librobohub.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "host/Program.h"

namespace vesk {

class CRoboNode;
class CTerminalPort;
class CVeskRoboDriver;
class CVeskRoboFirmwareCheck;

enum class LabelTime { kNever, kBeforeBurning, kAfterBurning };

struct RobotOptions {
    std::uint32_t discs = 1;
    LabelTime labels = LabelTime::kNever;
    std::optional<std::string> port;  // Without one, a simulated robot that has enough blanks.
};

// What stops a job at the user's wish. The text is the line that the user sees.
class CInterrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A job that failed, with what it got to, why, and the end of the line that names where its discs
// may lie. The places stay, whatever the cause turns out to be.
class CJobFailure : public CFailure {
public:
    // The stage, such as "stopped at disc 2 of 3", may be empty.
    CJobFailure(std::string stage, const std::string& cause, std::string places);
    // The same failure, for what was found to cause it.
    CJobFailure ForCause(const std::string& cause) const;

private:
    std::string m_stage;
    std::string m_places;
};

// Each may throw CFailure. An interrupt ends the last two, and the process, by its signal: the
// firmware check at once, a job once the driver has stopped and cleaned up.
ExitStatus ListRobotDrivers();
ExitStatus ShowRobotFirmware(const RobotOptions& options);
ExitStatus RunRobot(const RobotOptions& options);

// What the last two do with the driver's objects. They throw CFailure. `line` is the terminal that
// the check reads, if any, so that a device that answers otherwise is told from a silent one.
void ReportFirmware(CVeskRoboFirmwareCheck& check, std::ostream& out,
                    const CTerminalPort* line = nullptr);
// Once an interrupt has been noted, the driver stops at its next poll, and takes the discs of the
// job out of the recorder and the printer, no longer aborted (CRoboNode::EndAbort); then this
// throws CInterrupted.
void RunJob(CVeskRoboDriver& driver, CRoboNode& node, const RobotOptions& options);

}  // namespace vesk
