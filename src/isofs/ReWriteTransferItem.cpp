/*
 * Keeps a track whose length grows with each job, and later writes the sector lists out in the
 * order in which they came. A job's sectors are added to the length at once, so the length and
 * what Write delivers agree only while the lists keep their size.
 */
#include "isofs/ReWriteTransferItem.h"

#include "pal/DebugOut.h"

namespace vesk {

CReWriteTransferItemBase::CReWriteTransferItemBase() {
    DescribeDataTrack(TRM_DATA_MODE1, /*pregap=*/0, /*sectors=*/0);
    CDebugOut::DummyOut("Created faked Transfer Item\n");
}

void CReWriteTransferItemBase::AddWriteJob(std::uint32_t sectors) {
    m_trackInfo.indexLength[1] += sectors;
    CDebugOut::DummyOut("Added content, total number of sectors amounts to %i now.\n",
                        m_trackInfo.indexLength[1]);
}

void CReWriteTransferItemBase::ForgetWriteJobs() { m_trackInfo.indexLength[1] = 0; }

void CISOReWriteTransferItem::AddWriteJob(const SectorList* list) {
    if (!list) return;
    // A list that is still null inside is kept as well and adds 0 sectors.
    m_jobs.push_back(list);
    CReWriteTransferItemBase::AddWriteJob(NoOfSectorsInList(*list));
}

void CISOReWriteTransferItem::ForgetWriteJobs() {
    Close();
    m_jobs.clear();
    CReWriteTransferItemBase::ForgetWriteJobs();
}

int CISOReWriteTransferItem::Write(CProgress* /*progress*/) {
    for (const SectorList* list : m_jobs) {
        for (std::int32_t i = 0; i < NoOfSectorsInList(*list); ++i) {
            if (int result = WriteToRead((*list)->GetData(i), kSectorSize)) return result;
        }
    }
    return 0;
}

}  // namespace vesk
