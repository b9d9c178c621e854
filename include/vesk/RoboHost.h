// What a host offers to the driver of a disc robot. Texts are UTF-8, and times are milliseconds.
#pragma once

#include <cstdint>
#include <memory>

namespace vesk {

class IUserDialogWatchdog;

// The line to the robot. The host owns it; one thread uses it at a time.
class CSerial {
public:
    enum Parity : int { kNoParity, kOddParity, kEvenParity };

    virtual ~CSerial() = default;

    // Whether the line's settings have been chosen, by the host or through Configure.
    virtual bool IsConfigured() = 0;
    // Holds from the next Open on.
    virtual void Configure(int baud, int dataBits, int stopBits, int parity) = 0;
    // A driver keeps the port open only for an exchange.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Called in this order before every command. Afterwards earlier commands have gone out, and
    // nothing of earlier answers is left to read.
    virtual void PrepareFirst() = 0;
    virtual void PrepareSecond() = 0;
    // Both return the number of bytes, which is less than `length` if time ran out or the line
    // broke.
    virtual unsigned long Write(const void* bytes, unsigned long length, int timeout) = 0;
    virtual unsigned long Read(void* buffer, unsigned long length, int timeout) = 0;
};

// Something that the host has made for the driver, which gives it back with Release.
class IRoboObject {
public:
    virtual void Release() { delete this; }

protected:
    virtual ~IRoboObject() = default;
};

struct RoboReleaser {
    void operator()(IRoboObject* object) const { object->Release(); }
};
template <typename Object>
using RoboPtr = std::unique_ptr<Object, RoboReleaser>;

// Re-entrant: the thread that holds it may take it again.
class IRoboLock : public IRoboObject {
public:
    static constexpr int kNoTimeout = -1;

    // False if time ran out.
    virtual bool Lock(int timeout) = 0;
    virtual void Unlock() = 0;
};

// Released only after it has ended.
class IRoboThread : public IRoboObject {
public:
    using Entry = int (*)(void* argument);

    // Never waits. Once the thread has ended, stores what its entry returned and gives non-zero.
    virtual int GetExitCode(int* exitCode) = 0;
};

// Shown to the user until it is released.
class IRoboNotification : public IRoboObject {};

// A question that the user confirms or cancels.
class IRoboMessageBox : public IRoboObject {
public:
    // Returns when the user has answered.
    virtual void Show() = 0;
    // Non-zero if the user cancelled.
    virtual int GetResult() = 0;
};

// The driver's settings, which the host keeps from one job to the next.
class IRoboSettings {
public:
    virtual ~IRoboSettings() = default;

    virtual int GetIntSetting(const char* key, int defaultValue) = 0;
    virtual void SetIntSetting(const char* key, int value) = 0;
    // Who hears of what the user does in a dialog. Not owned; null for nobody.
    virtual void SetWatchdog(IUserDialogWatchdog* watchdog) = 0;
};

// The host as a driver sees it during a job. It is called from the host's thread and from those of
// CreateThread, also at the same time. Whatever is named Create... gives null if it cannot.
class IRoboCommNode : public IRoboSettings {
public:
    enum Place : int { kInputTray, kRecorder, kOutputTray, kPrinter, kWasteBin };

    // Not owned; null if there is none.
    virtual CSerial* GetSerialPort() = 0;
    // Its English name, such as "German"; may be null.
    virtual const char* GetLanguage() = 0;

    virtual IRoboLock* CreateLock() = 0;
    // The thread is running when this returns.
    virtual IRoboThread* CreateThread(IRoboThread::Entry entry, void* argument) = 0;
    virtual void Sleep(std::uint32_t duration) = 0;
    // Wraps round, and only the difference of two readings on one thread has a meaning.
    virtual std::uint32_t GetTickCount() = 0;

    // Non-zero if the current disc gets a label.
    virtual int IsLabelPrintRequested() = 0;
    // Sends the label to the printer, which may still be at work afterwards. 0 on success.
    virtual int PrintLabel() = 0;
    // A driver clears the flag when the job is about to wait for the printer or a test has ended,
    // and sets it when it turns to the recorder again. A host need not heed it.
    virtual void SetHostFlag(int value) = 0;

    virtual IRoboNotification* CreateMoveNotification(Place source, Place destination) = 0;
    virtual IRoboNotification* CreatePrintNotification() = 0;
    // Copies the text. The style is 0.
    virtual IRoboMessageBox* CreateMessageBox(const char* text, int style) = 0;

    // The extended services. A driver below interface version 4 must not call them: its host may
    // not have them.

    virtual bool IsUserAbort() = 0;
    // The first and the last call of a thread that prints.
    virtual void OnPrintThreadStart() = 0;
    virtual void OnPrintThreadEnd() = 0;
    // In English, whatever the language. The lines of RoboPlaces are no messages for the user but
    // tell the host where the discs of the job are.
    virtual void Log(const char* text) = 0;
};

// What a driver that has the extended services logs about the recorder and the printer, so that a
// host which ends, also abruptly, can name the places that the user has to empty before the next
// job.
//
// kDiscsMayLieIn followed by the places where a disc of the driver's may lie, each after a space,
// or by kNowhere: the driver's whole record, from both of its threads. A driver states it under
// its lock, whenever the record has changed, and at least once after each move that it sent. The
// record holds neither a move that is still on its way nor one that has just ended, so a host adds
// both ends of every move that a thread has written on the port since that thread's last statement.
// A host that does so knows at every moment each place where a disc may lie.
//
// kFoundEmpty followed by one place: a step that was to take a disc out found none there.
namespace RoboPlaces {
inline constexpr char kDiscsMayLieIn[] = "Discs may lie in:";
inline constexpr char kFoundEmpty[] = "Found empty:";
inline constexpr char kRecorder[] = "recorder";
inline constexpr char kPrinter[] = "printer";
inline constexpr char kNowhere[] = "nowhere";
}  // namespace RoboPlaces

}  // namespace vesk
