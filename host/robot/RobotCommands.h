// veskhost robot: lists the drivers, and drives a Primera Composer through librobohub.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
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

// Each may throw CFailure.
ExitStatus ListRobotDrivers();
ExitStatus ShowRobotFirmware(const RobotOptions& options);
ExitStatus RunRobot(const RobotOptions& options);

// What the last two do with the driver's objects. They throw CFailure. `line` is the terminal that
// the check reads, if any, so that a device that answers otherwise is told from a silent one.
void ReportFirmware(CVeskRoboFirmwareCheck& check, std::ostream& out,
                    const CTerminalPort* line = nullptr);
void RunJob(CVeskRoboDriver& driver, CRoboNode& node, const RobotOptions& options);

}  // namespace vesk
