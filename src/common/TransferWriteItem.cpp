/*
 * Lets the host read piece by piece what Write produces in one run. Open starts a worker that runs
 * Write, Read posts a request and waits, and WriteToRead copies straight into the reader's buffer.
 * Two semaphores pass m_request from one side to the other, and `finished` tells both that no more
 * will come. Close ends the worker and moves its errors to the caller's list.
 */
#include "common/TransferWriteItem.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "common/Report.h"
#include "common/TransferErrors.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr char kSource[] = "../../common/TransferWriteItem";
constexpr ErrorOrigin kNoResources{kSource, 36};
constexpr ErrorOrigin kNoThread{kSource, 51};
constexpr ErrorOrigin kNotWrittenToEnd{kSource, 96};
constexpr ErrorOrigin kWriteThrew{kSource, 104};
constexpr int kWorkerThreadOption = 6;

int FailToOpen(const char* text, ErrorOrigin origin) {
    ERRAdd(CTextError(text, origin.source, origin.line, /*displayFlag=*/1, /*threadName=*/nullptr,
                      /*fatal=*/0));
    return -1;
}

bool HoldsFatalError(const CVeskErrorList& list) {
    CErrorClone error;
    for (ErrorListPos at = list.GetFirst(); list.GetError(error, at); at = list.GetNext(at)) {
        if (error->Fatal()) return true;
    }
    return false;
}

void Drain(CVeskSemaphore& semaphore) {
    while (semaphore.TryWait()) {
    }
}

}  // namespace

int CTransferWriteItem::CSetName::Progressed(long value, long total) {
    return m_progress.Progressed(value, total);
}

int CTransferWriteItem::CSetName::Progressed(CItem* item) {
    if (item) m_item.SetName(item->Name());
    return m_progress.Progressed(item);
}

CTransferWriteItem::CTransferWriteItem()
    : m_thread(CreateVeskThread()),
      m_requestPosted(CreateVeskSemaphore(0)),
      m_requestDone(CreateVeskSemaphore(0)) {
    if (m_thread) m_thread->SetThreadOption(kWorkerThreadOption);
}

CTransferWriteItem::~CTransferWriteItem() {
    if (HasThreadObjects()) StopWorker();
}

int CTransferWriteItem::Open() {
    if (!HasThreadObjects()) return FailToOpen("out of resources", kNoResources);

    // A pass that was never closed must not share the item with the new one.
    StopWorker();
    SetName(MyVeskThread()->GetName());
    // StopWorker and Main post even when nobody waits. A leftover post would pass for a new
    // request, or let Read return before its buffer is filled.
    Drain(*m_requestPosted);
    Drain(*m_requestDone);
    m_haveRequest = false;
    m_stoppedByHost = false;
    finished = false;
    if (m_thread->Start(this)) return 0;

    // Without this the next Read would wait for a worker that does not exist.
    finished = true;
    return FailToOpen("cannot start thread", kNoThread);
}

int CTransferWriteItem::Read(void* buffer, unsigned long size, unsigned long* count) {
    if (!finished) {
        m_request = {static_cast<unsigned char*>(buffer), size, 0};
        m_requestPosted->Post();
        m_requestDone->Wait();
        // Main also posts when the worker ends, so the count can be short: if the image stops 500
        // bytes into a request for 2048, it is 500 and the result still 0.
        if (count) *count = m_request.filled;
        return 0;
    }
    if (!m_dirtyReading) return -1;

    if (count) *count = size;
    std::fill_n(static_cast<unsigned char*>(buffer), size, 0);
    CDebugOut::DummyOut("Transfer write Item delivers ZERO-Data\n");
    return 0;
}

int CTransferWriteItem::Close() {
    if (!HasThreadObjects()) return -1;

    if (finished) m_thread->QueryThreadState();
    // Only a worker that has ended can file no further error.
    StopWorker();
    if (CVeskErrorList* errors = GetVeskErrorList(m_thread->GetThreadID())) {
        errors->CopyErrorsTo(ERRMyList());
        // Cleared so that a second Close does not copy them again.
        errors->ClearErrors();
    }
    return 0;
}

void CTransferWriteItem::StopWorker() {
    // Set before the post, so that a worker woken in WriteToRead sees the end and does not take
    // the post for a request.
    finished = true;
    m_requestPosted->Post();
    m_thread->WaitForEnd();
}

int CTransferWriteItem::Main() {
    m_thread->OnThreadStart();
    const int result = WriteCatchingExceptions();
    // A stop by the host is no failure, and a fatal error already filed is enough; any other
    // failure gets a general one here.
    if (result != 0 && !m_stoppedByHost && !HoldsFatalError(ERRMyList())) {
        ReportFailure(std::string("The ") + ItemName() + " image could not be written to its end" +
                          " (result " + std::to_string(result) + ")",
                      kNotWrittenToEnd);
    }
    // Set before the post: a reader that wakes and reads again must not wait for a worker that is
    // gone.
    finished = true;
    m_requestDone->Post();
    return result;
}

// An exception that left the thread would end the host's process.
int CTransferWriteItem::WriteCatchingExceptions() {
    try {
        return Write(this);
    } catch (const std::exception& exception) {
        return ReportFailure(std::string("The image could not be written: ") + exception.what(),
                             kWriteThrew);
    } catch (...) {
        // Files nothing itself; the result makes Main report the failure.
        return -1;
    }
}

int CTransferWriteItem::WriteToRead(unsigned char* bytes, unsigned long length) {
    while (length > 0 && !finished) {
        if (!m_haveRequest) {
            m_requestPosted->Wait();
            if (finished) break;
            m_haveRequest = true;
        }
        // A piece may span several requests and a request several pieces: one for 4096 stays open
        // after a first piece of 2048.
        const unsigned long count = std::min(length, m_request.size - m_request.filled);
        std::copy_n(bytes, count, m_request.buffer + m_request.filled);
        bytes += count;
        length -= count;
        m_request.filled += count;
        if (m_request.filled == m_request.size) {
            m_haveRequest = false;
            // From here the host may replace m_request and reuse the buffer, so neither is touched
            // until the next Wait.
            m_requestDone->Post();
        }
    }
    if (!finished) return 0;
    m_stoppedByHost = true;
    return -1;
}

int CTransferWriteItem::DoCaching(CProgress& progress, PFile& cache, long long& bytes,
                                  long long limit, int& overflow) {
    if (!OwnCaching()) return 0;
    CSetName naming(progress, *this);
    return RealDoCaching(naming, cache, bytes, limit, overflow);
}

int CTransferWriteItem::Progressed(CItem* item) {
    if (item) SetName(item->Name());
    return 0;
}

void CTransferWriteItem::SetName(const char* name) {
    const std::lock_guard lock(m_nameMutex);
    // One byte is kept for the terminator, so longer names are cut; null gives an empty name.
    const std::size_t length = name ? strnlen(name, m_name.size() - 1) : 0;
    *std::copy_n(name, length, m_name.begin()) = '\0';
}

const char* CTransferWriteItem::GetName() const {
    const std::lock_guard lock(m_nameMutex);
    // The caller gets a copy that a SetName on another thread cannot change; the next GetName
    // overwrites it.
    m_shownName = m_name;
    return m_shownName.data();
}

void CTransferWriteItem::DescribeDataTrack(TRACKMODE mode, std::uint32_t pregap,
                                           std::uint32_t sectors) {
    m_trackInfo.mode = mode;
    m_trackInfo.control = TRACKINFO::kDataTrack;
    m_trackInfo.lastIndex = 1;
    m_trackInfo.indexLength[0] = pregap;
    m_trackInfo.indexLength[1] = sectors;
}

}  // namespace vesk
