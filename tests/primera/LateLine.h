#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "host/robot/ForwardingPort.h"
#include "primera/Rig.h"

namespace vesk::test {

// Stands between the driver and the rig's port, and hands the robot's answers on late, in pieces
// or spoilt. Like a real line, it keeps their order and keeps what is on its way while the port is
// closed; a flush drops only what has arrived.
class LateLine : public CForwardingPort {
public:
    LateLine(TappedPort& port, IClock& clock) : CForwardingPort(port), m_clock(clock) {}

    // Each answer from now on arrives only once so many further status queries have gone out.
    void LagByQueries(int queries) { m_lagQueries = queries; }
    // The next so many answers arrive so long after their query, by the reader's clock.
    void LagByTime(std::uint32_t milliseconds, int answers) {
        m_lagTime = milliseconds;
        m_lagTimeLeft = answers;
    }
    // Of each answer from now on, only the first so many bytes come at once, and the rest lags.
    void SendOnlyAtOnce(std::size_t bytes) { m_atOnce = bytes; }
    std::function<void(std::string& answer)> spoil = [](std::string&) {};
    // Counts the answers since the last move, this one included, while `spoil` and `vary` run.
    int AnswersSinceMove() const { return m_answersSinceMove; }

    // How one answer goes, as the settings above have it unless `vary` changes it.
    struct Delivery {
        std::string answer;  // Empty if it is lost.
        std::size_t atOnce;
        int queries;
        std::uint32_t lag;
    };
    std::function<void(Delivery& delivery)> vary = [](Delivery&) {};

    // When the last of what is on its way arrives, by the clock of the thread that sent its query.
    std::uint32_t LastArrival() const;

    void PrepareSecond() override;
    unsigned long Write(const void* bytes, unsigned long length, int timeout) override;
    unsigned long Read(void* buffer, unsigned long length, int timeout) override;

private:
    struct Piece {
        std::string bytes;
        int queriesLeft;
        std::uint32_t arrival;
    };

    void Send(std::string bytes, int queries, std::uint32_t arrival);
    // Moves what is due by `now` from the way into the arrived bytes.
    void Arrive(std::uint32_t now);
    bool NextArrivesBy(std::uint32_t time) const;

    IClock& m_clock;
    int m_lagQueries = 0;
    std::uint32_t m_lagTime = 0;
    int m_lagTimeLeft = 0;
    std::size_t m_atOnce = 0;
    int m_answersSinceMove = 0;
    std::deque<Piece> m_onTheWay;
    std::string m_arrived;
};

}  // namespace vesk::test
