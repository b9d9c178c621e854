#include "host/robot/RobotCommands.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/Interrupts.h"
#include "host/robot/RoboNode.h"
#include "host/robot/SimulatedPort.h"
#include "host/robot/TerminalPort.h"
#include "vesk/RoboManager.h"

namespace vesk {
namespace {

constexpr char kDriverIdentifier[] = "Primera Composer";

// librobohub's manager of the drivers that lie beside it.
class CLoadedManager {
public:
    IRoboManager* operator->() const { return m_manager.get(); }

    const IVeskRoboDLLInfo& Driver() const {
        const IVeskRoboDLLInfo& info = m_manager->GetDriverInfo(kDriverIdentifier);
        if (info.GetIdentifier()) return info;
        throw CFailure(LibraryFolder().string() + " holds no driver for a " + kDriverIdentifier);
    }

private:
    const CLoadedPlugin m_hub{"librobohub.so"};
    const std::unique_ptr<IRoboManager, decltype(&ReleaseVeskRoboManager)> m_manager{
        m_hub.Entry<decltype(CreateVeskRoboManager)>("CreateVeskRoboManager")(
            LibraryFolder().c_str()),
        m_hub.Entry<decltype(ReleaseVeskRoboManager)>("ReleaseVeskRoboManager")};
};

// Calls `work` with the port and the clock of the chosen robot, and the terminal device if there
// is one. A failure names the device.
template <typename Work>
void WithRobot(const RobotOptions& options, Work work) {
    if (!options.port) {
        CVirtualClock clock;
        CSimulatedRobot robot(options.discs);
        CSimulatedPort port(robot, clock);
        return work(port, clock, nullptr);
    }

    CheckIsGiven(*options.port, "--port", "device");
    CSystemClock clock;
    CTerminalPort port(*options.port);
    // A port that no longer opens, such as an adapter that has been unplugged, is what failed.
    const std::string& cause = port.OpenFailure();
    try {
        work(port, clock, &port);
    } catch (const CJobFailure& failure) {
        throw CFailure(*options.port + ": " +
                       (cause.empty() ? failure.what() : failure.ForCause(cause).what()));
    } catch (const CFailure& failure) {
        throw CFailure(*options.port + ": " + (cause.empty() ? failure.what() : cause));
    }
}

// How far a job went, so that the discs that it left can be taken out.
struct JobProgress {
    // Where the job's last disc got to.
    enum Disc { kNone, kLoading, kBurned, kOut };

    std::uint32_t done = 0;  // The discs that went all the way.
    Disc disc = kNone;
};

// After an interrupt, no further disc is begun, and a loaded one is not burned.
JobProgress RunDiscs(CVeskRoboDriver& driver, CRoboNode& node, std::uint32_t discs) {
    JobProgress job;
    for (; job.done < discs; ++job.done) {
        if (NotedInterrupt() || !driver.PreBurn()) return job;
        // A failed InsertCD may have loaded the disc all the same.
        job.disc = JobProgress::kLoading;
        if (!driver.InsertCD() || NotedInterrupt()) return job;
        node.Say("burn   disc " + std::to_string(job.done + 1) + " (nothing is written)");
        job.disc = JobProgress::kBurned;
        if (!driver.PostBurnOK()) return job;
        job.disc = JobProgress::kOut;
    }
    return job;
}

// The driver's own steps for the discs that a stopped job left in the recorder and the printer. A
// step finds out for itself whether its disc is there. A burned disc that needs nothing more is
// finished, and ExitBurn takes it to the output tray; one that still needs its label is not.
void TakeOutDiscs(CVeskRoboDriver& driver, JobProgress::Disc disc, LabelTime labels) {
    if (disc == JobProgress::kLoading) driver.RemoveUntouchedCD();
    if (disc == JobProgress::kBurned && labels == LabelTime::kAfterBurning) {
        driver.PostBurnFAILURE();
    }
    driver.ExitBurn();
    driver.CleanUp();
}

// A device that is no robot, or a robot at another speed, sends bytes that mean nothing to the
// driver.
std::string WhyNothingAnswers(const CTerminalPort* line) {
    if (!line || !line->HasReceived()) return "no robot answers";
    const std::optional<CTerminalPort::LineSettings>& settings = line->Settings();
    return "something answers, but not as the robot does; check that this is the robot's port" +
           (settings ? ", and that the robot runs at " + std::to_string(settings->baud) + " baud"
                     : std::string());
}

}  // namespace

CJobFailure::CJobFailure(std::string stage, const std::string& cause, std::string places)
    : CFailure((stage.empty() ? "" : stage + ": ") + cause + places),
      m_stage(std::move(stage)),
      m_places(std::move(places)) {}

CJobFailure CJobFailure::ForCause(const std::string& cause) const {
    return {m_stage, cause, m_places};
}

void ReportFirmware(CVeskRoboFirmwareCheck& check, std::ostream& out, const CTerminalPort* line) {
    const char* text = check.GetRoboFirmware();
    if (!text) throw CFailure(WhyNothingAnswers(line));
    out << '"' << OnOneLine(text) << "\" is " << (check.IsValidFirmware(text) ? "" : "not ")
        << "known to the driver\n";
}

void RunJob(CVeskRoboDriver& driver, CRoboNode& node, const RobotOptions& options) {
    const std::string total = std::to_string(options.discs);
    const auto interrupted = [&](std::uint32_t done) {
        return CInterrupted("interrupted; the job stopped at disc " +
                            std::to_string(std::min(done + 1, options.discs)) + " of " + total);
    };

    node.RequestLabels(options.labels != LabelTime::kNever);
    if (NotedInterrupt()) throw interrupted(0);
    // Once it goes out: a port that does not open sends none.
    node.ShowNextReset();
    if (!driver.InitBurn()) {
        // Whatever the reset reports after an interrupt, the interrupt is what stopped it. No disc
        // of the job has moved yet.
        if (NotedInterrupt()) throw interrupted(0);
        throw CJobFailure("", "no robot answers, or it is not ready after a reset",
                          node.PlacesToEmpty());
    }

    const JobProgress job = RunDiscs(driver, node, options.discs);
    // ExitBurn answers only for the labels that are printed beside the job, and for all of them.
    const bool labelFailed = !driver.ExitBurn() && options.labels == LabelTime::kAfterBurning;
    // A job that went all the way is done, even if an interrupt came too late to stop it; the
    // interrupt still ends veskhost.
    if (job.done == options.discs && !labelFailed) {
        node.SayLast("done   " + total + " of " + total);
        if (NotedInterrupt())
            throw CInterrupted("interrupted; the job was done" + node.PlacesToEmpty());
        return;
    }

    if (NotedInterrupt()) {
        // The driver has stopped, and leaves the robot tidy only once it is no longer aborted.
        node.EndAbort();
        TakeOutDiscs(driver, job.disc, options.labels);
        std::string stop = interrupted(job.done).what();
        if (node.HasFallenSilent()) {
            stop += "; the robot does not answer, and keeps its discs where they are";
        }
        throw CInterrupted(stop + node.PlacesToEmpty());
    }
    const std::string cause = node.LastLog();
    driver.CleanUp();
    if (job.done == options.discs) {
        throw CJobFailure("a label of the job failed", cause, node.PlacesToEmpty());
    }
    throw CJobFailure("stopped at disc " + std::to_string(job.done + 1) + " of " + total, cause,
                      node.PlacesToEmpty());
}

ExitStatus ListRobotDrivers() {
    const CLoadedManager manager;
    std::map<std::string, const IVeskRoboDLLInfo*> sorted;
    for (int index = 0; index < manager->GetNumberOfAvailableDrivers(); ++index) {
        const IVeskRoboDLLInfo& info = manager->GetDriverInfo(index);
        sorted[info.GetIdentifier()] = &info;
    }
    for (const auto& [identifier, info] : sorted) {
        const unsigned long version = info->GetVersionNumber();
        std::cout << identifier << ' ' << MajorVersion(version) << '.' << MinorVersion(version)
                  << " (" << std::filesystem::path(info->GetDLLName()).filename().string() << ")\n";
    }
    if (sorted.empty()) PrintWarning(LibraryFolder().string() + " holds no robot driver");
    return FinishOutput();
}

ExitStatus ShowRobotFirmware(const RobotOptions& options) {
    // There is no job to leave tidy.
    CatchInterrupts("interrupted; no firmware was read");
    const CLoadedManager manager;
    const IVeskRoboDLLInfo& info = manager.Driver();
    WithRobot(options, [&](CSerial& port, IClock& /*clock*/, const CTerminalPort* line) {
        const std::unique_ptr<CVeskRoboFirmwareCheck> check(manager->CheckFirmware(info, &port));
        if (!check) throw CFailure(std::string(info.GetDLLName()) + " has no firmware check");
        ReportFirmware(*check, std::cout, line);
    });
    return FinishOutput();
}

ExitStatus RunRobot(const RobotOptions& options) {
    // The driver stops at its next poll, and then takes the job's discs out of the robot; a second
    // interrupt cannot wait for that.
    PostponeInterrupts(
        "stopping; the job's discs are being taken out of the robot, and a second signal leaves "
        "them where they are",
        "interrupted again; the robot is left where it stopped");
    ExitStatus status = kDone;
    try {
        const CLoadedManager manager;
        const IVeskRoboDLLInfo& info = manager.Driver();
        WithRobot(options, [&](CSerial& port, IClock& clock, const CTerminalPort* /*line*/) {
            CRoboNode node(port, clock, std::cout);
            node.SetIntSetting("PrintBeforeBurn", options.labels == LabelTime::kBeforeBurning);
            const std::unique_ptr<CVeskRoboDriver> driver(manager->CreateDriver(info, &node));
            if (!driver) throw CFailure(std::string(info.GetDLLName()) + " delivers no driver");
            RunJob(*driver, node, options);
        });
        // A reader that has gone is no reason to forget a signal either.
        status = FinishOutput();
    } catch (const CInterrupted& interrupted) {
        EndByNotedInterrupt(interrupted.what());
    } catch (const CFailure& failure) {
        // A calling script stops for the signal, whatever else went wrong.
        if (NotedInterrupt()) EndByNotedInterrupt(failure.what());
        throw;
    }
    // From here on, "interrupted" would be untrue; one that came meanwhile still counts.
    IgnoreInterrupts();
    if (NotedInterrupt()) EndByNotedInterrupt("interrupted; the job was done");
    return status;
}

}  // namespace vesk
