/*
 * Puts a delay between a robot that answers at once and a reader that must cope with late answers.
 * `Write` forwards a command, takes the answer straight off the port and queues it in up to two
 * pieces; `Read` serves only bytes that have arrived, sleeping on the clock until the next piece
 * is due. Pieces leave the queue from the front only, so one that is held back also holds up those
 * behind it.
 */
#include "primera/LateLine.h"

#include <algorithm>
#include <utility>

namespace vesk::test {

void LateLine::PrepareSecond() {
    CForwardingPort::PrepareSecond();
    // Bytes already due count as arrived even if no read has fetched them, so they are dropped
    // too.
    Arrive(m_clock.GetTickCount());
    m_arrived.clear();
}

unsigned long LateLine::Write(const void* bytes, unsigned long length, int timeout) {
    const unsigned long written = CForwardingPort::Write(bytes, length, timeout);
    const std::string_view command(static_cast<const char*>(bytes), written);
    if (command == kStatusCommand) {
        // Runs before this query's own answer is queued, so with a lag of one query an answer is
        // released by the next query, not by its own.
        for (Piece& piece : m_onTheWay) piece.queriesLeft = std::max(piece.queriesLeft - 1, 0);
    } else if (command.starts_with('M')) {
        m_answersSinceMove = 0;
    }

    // The robot has answered at once; take that off the port.
    char answered[64];
    std::string answer(answered, CForwardingPort::Read(answered, sizeof answered, 0));
    if (!answer.empty()) {
        ++m_answersSinceMove;
        Delivery delivery = {std::move(answer), m_atOnce, m_lagQueries,
                             m_lagTimeLeft-- > 0 ? m_lagTime : 0};
        spoil(delivery.answer);
        vary(delivery);
        const std::uint32_t now = m_clock.GetTickCount();
        // `spoil` and `vary` may have shortened the answer, and `substr` throws if it starts past
        // the end.
        const std::size_t atOnce = std::min(delivery.atOnce, delivery.answer.size());
        Send(delivery.answer.substr(0, atOnce), 0, now);
        Send(delivery.answer.substr(atOnce), delivery.queries, now + delivery.lag);
    }
    return written;
}

unsigned long LateLine::Read(void* buffer, unsigned long length, int timeout) {
    const std::uint32_t start = m_clock.GetTickCount();
    Arrive(start);
    while (m_arrived.size() < length && NextArrivesBy(start + timeout)) {
        const std::uint32_t now = m_clock.GetTickCount();
        // The `min` keeps the unsigned difference at 0 if the clock has already passed the
        // arrival.
        m_clock.Sleep(m_onTheWay.front().arrival - std::min(now, m_onTheWay.front().arrival));
        Arrive(m_clock.GetTickCount());
    }
    const std::size_t count = m_arrived.copy(static_cast<char*>(buffer), length);
    m_arrived.erase(0, count);
    // A short read takes its whole timeout: with 500 ms and the last bytes in after 200, it sleeps
    // another 300.
    if (count < length) m_clock.Sleep(start + timeout - m_clock.GetTickCount());
    return count;
}

std::uint32_t LateLine::LastArrival() const {
    std::uint32_t last = 0;
    for (const Piece& piece : m_onTheWay) last = std::max(last, piece.arrival);
    return last;
}

void LateLine::Send(std::string bytes, int queries, std::uint32_t arrival) {
    if (!bytes.empty()) m_onTheWay.push_back({std::move(bytes), queries, arrival});
}

void LateLine::Arrive(std::uint32_t now) {
    while (!m_onTheWay.empty() && m_onTheWay.front().queriesLeft == 0 &&
           m_onTheWay.front().arrival <= now) {
        m_arrived += m_onTheWay.front().bytes;
        m_onTheWay.pop_front();
    }
}

bool LateLine::NextArrivesBy(std::uint32_t time) const {
    // A piece that still waits for queries gives false, as no sleep can release it, only a further
    // `Write`.
    return !m_onTheWay.empty() && m_onTheWay.front().queriesLeft == 0 &&
           m_onTheWay.front().arrival <= time;
}

}  // namespace vesk::test
