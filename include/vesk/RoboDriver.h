// The objects that a disc robot's driver plug-in delivers. Libraries built years apart meet through
// these classes, so a virtual operation never moves: a new one goes into a new derived class.
#pragma once

namespace vesk {

// What a plug-in delivers, and may ask of the host, depends on the version that it reports:
//
//     version   driver              firmware check             IRoboCommNode
//     1         CVeskRoboDriverV1   none                       without the extended services
//     2, 3      CVeskRoboDriverV2   none                       without the extended services
//     4         CVeskRoboDriver     CVeskRoboFirmwareCheckV1   whole
//     5         CVeskRoboDriver     CVeskRoboFirmwareCheck     whole
//
// The manager wraps older objects, so a host meets only the newest classes.
enum RoboInterfaceVersion : unsigned {
    kRoboInterfaceV1 = 1,
    kRoboInterfaceV2,
    kRoboInterfaceV3,
    kRoboInterfaceV4,
    kRoboInterfaceV5,
    kCurrentRoboInterface = kRoboInterfaceV5,
};

// Every operation returns non-zero for success, and all are called from one thread. A job is:
// InitBurn; for each disc PreBurn, InsertCD and one of the four operations that empty the recorder;
// ExitBurn.
class CVeskRoboDriverV1 {
public:
    // Makes the robot ready for a job.
    virtual int InitBurn() { return 1; }
    virtual int PreBurn() { return 1; }
    // Puts a blank disc into the recorder.
    virtual int InsertCD() = 0;
    // Throws away a disc that cannot be written.
    virtual int RemoveNonWriteableCD() = 0;
    // Takes back a disc that is still blank.
    virtual int RemoveUntouchedCD() = 0;
    virtual int PostBurnOK() { return 1; }
    virtual int PostBurnFAILURE() { return 1; }
    // Ends the job, and waits for a label that is still being printed. A driver may answer for that
    // label alone and return 0 if there is none, as the Primera driver does: so 0 is a failure only
    // if the host knows that a label was under way.
    virtual int ExitBurn() { return 1; }
    virtual ~CVeskRoboDriverV1() = default;
};

class CVeskRoboDriverV2 : public CVeskRoboDriverV1 {
public:
    int InitBurn() override { return 1; }
    int PreBurn() override { return 1; }
    int PostBurnOK() override { return 1; }
    int PostBurnFAILURE() override { return 1; }
    int ExitBurn() override { return 1; }

    // Brings the robot back to a clean state after a job that broke off.
    virtual int CleanUp() { return 1; }
};

class CVeskRoboDriver : public CVeskRoboDriverV2 {
public:
    virtual int StartPrintLabel() { return 1; }
    // Takes one disc through the cycle without burning or printing on it.
    virtual int StartRoboTest() { return 1; }
};

class CVeskRoboFirmwareCheckV1 {
public:
    // Asks the robot. The text belongs to this object; null if it could not be read.
    virtual char* GetRoboFirmware() = 0;
    // Whether the driver is known to work with this firmware, or with this model of label printer.
    virtual bool IsValidFirmware(const char* text) = 0;
    virtual bool IsValidPrinter(const char* name) = 0;
    virtual ~CVeskRoboFirmwareCheckV1() = default;
};

class CVeskRoboFirmwareCheck : public CVeskRoboFirmwareCheckV1 {
public:
    // How the robot is connected. 0 is the only value so far.
    virtual int GetInterfaceType() = 0;
};

}  // namespace vesk
