#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "primera/Protocol.h"
#include "primera/RoboIntl.h"
#include "primera/StatusLine.h"
#include "vesk/RoboDriver.h"
#include "vesk/RoboHost.h"

namespace vesk {

// Drives a Primera Composer: an arm between an input tray, a recorder, a label printer, an output
// tray and a waste bin.
//
// Two threads enter it: the host's, and at most one print thread, which prints a burned disc's
// label and takes the disc out of the printer. A move holds the host's lock from its first byte
// until any error is dealt with, so neither thread meets the other's unfinished work.
class CPrimeraComposerDriver : public CVeskRoboDriver {
public:
    // The node is not null and outlives the driver. The version is the one that the plug-in
    // reports.
    CPrimeraComposerDriver(IRoboCommNode* node, unsigned interfaceVersion);
    // Waits for the print thread.
    ~CPrimeraComposerDriver() override;

    // Without one, the driver is good only for deleting.
    bool HasLock() const { return m_lock != nullptr; }

    // The burn cycle. Once the user has cancelled a question, nothing moves until InitBurn.

    // Waits for the print thread, resets the robot, and finishes the way out of every disc that an
    // earlier job left in the recorder or the printer: a finished disc goes to the output tray, a
    // blank that waits for its label back to the input tray, any other to the waste bin. A place
    // that the user has emptied meanwhile is forgotten without a question. Fails if the user
    // cancels the question of a move that fails.
    int InitBurn() override;
    // Prints first if the settings say so. Fails at once, without a move, while a disc is known in
    // the recorder or waits in the printer, also one that a print thread that has been joined
    // could not take out.
    int InsertCD() override;
    // A recorder that the robot finds empty counts as emptied, without a question; so in the next
    // two and in PostBurnFAILURE.
    int RemoveNonWriteableCD() override;
    // Only while the recorder holds a disc. One that has its label already goes to the waste bin.
    int RemoveUntouchedCD() override;
    // With a label to print, success means that the print thread has taken the disc over, and
    // without "Parallelize" also that the label printed and the disc lies in the output tray. A
    // disc whose label failed goes to the waste bin. If there is no thread to be had, this fails
    // and the disc waits in the printer. While the previous disc waits there, because its print
    // thread could not take it out, this fails at once and the disc stays in the recorder.
    int PostBurnOK() override;
    // Marks the disc of the recorder for the waste bin, and takes it there unless the user has
    // cancelled a question.
    int PostBurnFAILURE() override;
    // 1 only if the job's last label was printed in parallel and none of its labels failed, so a
    // faultless job may give 0 too. Takes a disc that waits in the printer to where it goes,
    // once the print thread has ended; one that it could not take out is kept in mind, with where
    // it was going, for the next InitBurn.
    int ExitBurn() override;
    // Once the print thread has ended, empties the printer: a finished disc that waits there into
    // the output tray, a blank that waits for its label back into the input tray, anything else
    // into the waste bin. An empty printer counts as clean.
    int CleanUp() override;
    int StartRoboTest() override;

    virtual EPrimeraPositionalNode GetRecorderDeviceNode() { return kNodeRecorder; }
    virtual EPrimeraErrorCodes ForceInitialize() { return Initialize(); }
    // 1 if there was a print thread and it has succeeded. A failed one counts against the job, and
    // a disc that it left in the printer is known from now on.
    virtual int WaitForPrintThread();
    // Has the label printed and waits until the printer is no longer busy, the user aborts or the
    // port stays closed. Returns what the host's PrintLabel did.
    virtual int DoPrint();
    virtual EPrimeraErrorCodes RemoveCDFromPrinter(EPrimeraPositionalNode to, int);
    virtual EPrimeraErrorCodes MoveCDToPrinter(EPrimeraPositionalNode from);
    // Asks for a refill as often as the tray is empty. 1 on success.
    virtual int GetCDFromInput(EPrimeraPositionalNode to);
    virtual EPrimeraErrorCodes MoveCDToOutput(EPrimeraPositionalNode from);
    virtual EPrimeraErrorCodes MoveCDToWasteBin(EPrimeraPositionalNode from);
    // The status, asked for again while the answer is unusable. Like WaitForRobo and
    // CancelLastCommand, it needs the lock held and the port open.
    virtual EPrimeraErrorCodes AnalyseStatus(int withPrinter);
    // Polls until the robot is idle; gives the last status if time runs out.
    virtual EPrimeraErrorCodes WaitForRobo(int timeout, int stopOnError);
    // Resets the robot, and forgets that the user has cancelled.
    virtual EPrimeraErrorCodes Initialize();
    // On any error but kOutOfDiscs and kUserAborted, asks the user to move the disc by hand. If
    // they have, the result is that of a reset.
    virtual EPrimeraErrorCodes Move(EPrimeraPositionalNode from, EPrimeraPositionalNode to);
    virtual EPrimeraErrorCodes PickCD() { return Move(kNodePrinter, kNodePickDisc); }
    // 0 if the command went out, else 1.
    virtual int CancelLastCommand(char*);
    virtual void SetUserAbortedAfterError(int aborted) { m_userAbortedAfterError = aborted; }
    virtual int IsUserAbortedAfterError() { return m_userAbortedAfterError; }

    // The exit code is 0 if the disc has its label and lies in the output tray, else 1. A disc
    // that stays in the printer is noted for WaitForPrintThread.
    static int PrintThreadEntry(void* driver);
    int PrintThread();

    static int IsValidMovement(const char* command);
    // Non-zero if the user cancelled or could not be asked.
    int ShowMovementError(EPrimeraErrorCodes code, EPrimeraPositionalNode from,
                          EPrimeraPositionalNode to);

private:
    using Place = IRoboCommNode::Place;

    struct Unlocker {
        void operator()(IRoboLock* lock) const { lock->Unlock(); }
    };
    using HeldLock = std::unique_ptr<IRoboLock, Unlocker>;

    // Releases under the lock.
    struct NotificationEnder {
        CPrimeraComposerDriver* driver;
        void operator()(IRoboNotification* notification) const;
    };
    using Notification = std::unique_ptr<IRoboNotification, NotificationEnder>;

    enum class Answer { kConfirmed, kCancelled, kNotAsked };
    // What m_userAbortedAfterError holds.
    enum : int { kCancelledQuestion = 1, kDeclinedRefill = 2 };

    static const char* const ValidMovements[];
    // How long a label is given to end before its disc may leave the printer, in all the waits of
    // the steps after it: as long as a move may keep the robot busy.
    static constexpr std::uint32_t kLabelEndTimeout = 60000;

    // The host. Each takes the lock itself.
    [[nodiscard]] HeldLock HoldLock();
    [[nodiscard]] Notification ShowMove(Place source, Place destination);
    [[nodiscard]] Notification ShowPrinting();
    void SetHostFlag(int value);
    void Log(const char* text);
    // Tells the host where discs may lie (RoboPlaces). On the host's thread it takes m_discs in
    // first.
    void StateDiscs(bool onHostThread = true);
    // States the record once the step that holds it returns. The host's thread only.
    struct StatedOnReturn {
        CPrimeraComposerDriver* driver;
        ~StatedOnReturn() { driver->StateDiscs(); }
    };
    void SayFoundEmpty(EPrimeraPositionalNode place);
    Answer Ask(const char* question);
    // Whether the host aborts or the user has cancelled the question of a failed move: then nothing
    // moves and no wait goes on. A user who declined to refill the tray stops only the fetching
    // of blanks, and the discs of the job still go where they go.
    bool IsAborted();
    // Whether the job stops, for any of the three.
    bool IsStopped();

    EPrimeraErrorCodes SendUntilEchoed(std::string_view command, int timeout, int stopOnError);
    EPrimeraErrorCodes TryMove(EPrimeraPositionalNode from, EPrimeraPositionalNode to);
    // Move, but for `expected` in place of kOutOfDiscs: that error is returned without a question,
    // for the caller to deal with.
    EPrimeraErrorCodes MoveExpecting(EPrimeraPositionalNode from, EPrimeraPositionalNode to,
                                     EPrimeraErrorCodes expected);
    // Whether the last move of the calling thread went out, failed, and left the robot's word on
    // it unheard, as when the host aborted while the robot was busy with it: the disc may lie at
    // either end.
    bool LastMoveLeftDoubt();
    // Whether the last move of the calling thread, which gave `result`, has carried its disc: by
    // the robot, or by the user who confirmed the question of a failed move, also when the reset
    // after it failed.
    bool LastMoveWasMade(EPrimeraErrorCodes result);
    // Asks the user to finish a failed move by hand.
    EPrimeraErrorCodes Recover(EPrimeraErrorCodes result, EPrimeraPositionalNode from,
                               EPrimeraPositionalNode to);
    bool AskForRefill();

    bool PrintsBeforeBurning();
    std::optional<EPrimeraPositionalNode>& KnownDiscAt(EPrimeraPositionalNode place);
    // Of an earlier job. True once the place is empty.
    bool FinishKnownDisc(EPrimeraPositionalNode place);
    // Takes the known disc of the recorder or the printer to where it goes.
    EPrimeraErrorCodes FinishDisc(EPrimeraPositionalNode from);
    // Takes a blank out of the recorder or the printer back into the input tray.
    EPrimeraErrorCodes GiveBack(EPrimeraPositionalNode from);
    // Takes on the blank that its way back left on top of the output tray, if any.
    EPrimeraErrorCodes FinishGivingBack();
    // Moves the disc of the recorder or the printer, and forgets it once it has left. A place that
    // the robot finds empty is forgotten without a question, and the result is that of the reset
    // that the robot then needs.
    EPrimeraErrorCodes TakeOut(EPrimeraPositionalNode from, EPrimeraPositionalNode to,
                               bool* foundEmpty = nullptr);
    // Notes where a move of the host's thread has left its disc, and returns whether it succeeded.
    // One that the user has made by hand counts as made, and one that may or may not have been made
    // leaves the disc known at both ends. Where `to` is the recorder or the printer, the disc goes
    // on from there to `goesOnTo`.
    bool NoteMove(bool succeeded, EPrimeraPositionalNode from, EPrimeraPositionalNode to,
                  EPrimeraPositionalNode goesOnTo = kNodeWasteBin);
    bool IsKnownPlace(EPrimeraPositionalNode place);
    bool FetchAndPrint();
    bool LoadRecorder();
    bool PrintAfterBurning();
    bool StartPrintThread();
    void NoteThreadDiscInPrinter(bool inPrinter);
    EPrimeraErrorCodes EmptyPrinter(EPrimeraPositionalNode to);
    // From the recorder or the printer into the input tray, the output tray or the waste bin.
    [[nodiscard]] Notification ShowTakingOut(EPrimeraPositionalNode from,
                                             EPrimeraPositionalNode to);
    // Until the printer is no longer busy, the user aborts or the port stays closed. A wait for the
    // end of a label that has printed, before its disc may leave the printer, also ends when what
    // is left of the label's minute has run out. Gives the printer's last state.
    EPrimeraErrorCodes WaitForPrinter(bool forTheLabelsEnd = false);
    // For the end of the label, within a move, which holds the lock and the open port.
    EPrimeraErrorCodes OutwaitPrinter();
    std::uint32_t LabelEndLeft() const;
    // Counts the time since `since` against the label's minute.
    void UseLabelEnd(std::uint32_t since);
    EPrimeraErrorCodes PollPrinter();

    IRoboCommNode* const m_node;
    CSerial* const m_port;
    // The discs that the driver knows to lie in the recorder and in the printer, each with where it
    // goes from there: the output tray once it is finished (burned, and labelled where a label was
    // asked after burning), the input tray for a blank in the printer whose label has not gone to
    // the printer, else the waste bin. A disc in the printer may also go on into the recorder. The
    // blank in the recorder goes to the waste bin too, as only the host knows whether it has begun
    // to burn it; RemoveUntouchedCD is its word that it has not. Only the host's thread reads or
    // writes it. A step sets a place when it leaves a disc there, and clears it once that disc has
    // left or the robot has found the place empty. The disc of a running print thread is the
    // thread's, and is not in here.
    struct KnownDiscs {
        std::optional<EPrimeraPositionalNode> recorder;
        std::optional<EPrimeraPositionalNode> printer;
    };
    KnownDiscs m_discs;
    RoboPtr<IRoboThread> m_printThread;
    // Where the disc that the print thread could not take out of the printer was going. The print
    // thread writes it; the host's thread takes it into m_discs once it has joined the thread.
    std::optional<EPrimeraPositionalNode> m_printThreadLeftDisc;
    const RoboPtr<IRoboLock> m_lock;
    CRoboIntl m_translate;
    std::string m_lastCommand = "OOO";  // What the status has to echo. Under the lock.
    bool m_commandWentOut = false;      // The last command's last sending. Under the lock.
    // Whether the last command is a move whose wait ended before the robot said how the move
    // ended. Under the lock.
    bool m_moveInDoubt = false;
    CStatusLine m_statusLine;  // Under the lock.
    const bool m_printBeforeBurn;
    const bool m_parallelize;
    const bool m_hostHasExtendedServices;
    bool m_robotTestRunning = false;
    std::atomic<int> m_userAbortedAfterError = 0;
    EPrimeraPositionalNode m_lastSource = kNodePrinter;  // Under the lock.
    // Whether a blank lies on top of the output tray because its way back into the input tray
    // stopped there, before the move on went out, such as at an abort. Any move that may have
    // carried a disc into or out of the output tray since clears it: the blank is then no longer
    // the top one, or not there. Under the lock.
    bool m_blankOnOutputTray = false;
    bool m_labelFailed = false;  // By a print thread of this job. The host's thread only.
    // Since a wait for the printer that ended before the printer said that it was done, such as
    // one that an abort cut short.
    std::atomic<bool> m_printerMayBeBusy = false;
    // What the waits for the end of a label have used of its minute, since the label or the job
    // began. Once it is used up, they only look.
    std::atomic<std::uint32_t> m_labelEndUsed = 0;
    // What StateDiscs last took in from m_discs.
    std::atomic<bool> m_recorderStated = false;
    std::atomic<bool> m_printerStated = false;
    // Whether the disc of a print thread may still lie in the printer: set before the thread
    // starts, cleared by the thread once its disc has left, or by the host's thread once it has
    // taken in what the thread left. Under the lock.
    bool m_threadDiscInPrinter = false;
};

}  // namespace vesk
