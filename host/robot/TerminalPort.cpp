/*
 * Opens a Linux terminal device as a raw serial line and moves bytes over it under a deadline.
 * Opening gets the descriptor, makes the line raw with any configured framing, and then sets the
 * speed and reads it back. Failures on the way are thrown as CFailure, which Open turns into a
 * stored text and a closed port. Reading and writing share one poll loop, where a short count
 * stands for a time-out, a broken line or a closed port alike.
 */
#include "host/robot/TerminalPort.h"

// The kernel's own interface, because <termios.h> has no name for 14400 baud.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/major.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>

#include "host/Program.h"

namespace vesk {
namespace {

using LineSettings = CTerminalPort::LineSettings;

tcflag_t FramingOf(const LineSettings& settings) {
    constexpr int kFewestDataBits = 5;
    constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // Below 5 the difference wraps to a huge unsigned value, so one comparison refuses both ends;
    // 8 data bits give index 3, CS8.
    const auto size = static_cast<unsigned>(settings.dataBits - kFewestDataBits);
    if (size >= std::size(kSizes)) throw CFailure("cannot set the data bits", EINVAL);

    // A parity that is neither none nor odd comes out as even.
    return kSizes[size] | (settings.stopBits == 2 ? CSTOPB : 0) |
           (settings.parity != CSerial::kNoParity ? PARENB : 0) |
           (settings.parity == CSerial::kOddParity ? PARODD : 0);
}

void MakeRaw(int descriptor, const std::optional<LineSettings>& settings) {
    termios line = {};
    if (ioctl(descriptor, TCGETS, &line) != 0) throw CFailure("not a terminal device");
    line.c_iflag = line.c_oflag = line.c_lflag = 0;
    // The port is closed after every exchange, which must not hang up on the robot.
    line.c_cflag = (line.c_cflag & ~(HUPCL | CRTSCTS)) | CLOCAL | CREAD;
    if (settings) {
        // CMSPAR must go too: left set, it would turn odd and even parity into mark and space.
        line.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
        line.c_cflag |= FramingOf(*settings);
    }
    // With VMIN at 0, an empty read would return 0, which Transfer takes for a broken line,
    // instead of failing with EAGAIN.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (ioctl(descriptor, TCSETS, &line) != 0) throw CFailure("cannot set up the line", errno);
}

bool SetSpeed(int descriptor, int baud) {
    constexpr int kTolerancePercent = 2;
    termios2 line = {};
    if (ioctl(descriptor, TCGETS2, &line) != 0) return false;
    // BOTHER takes the rate as a plain number from the speed fields. For 14400, a read-back from
    // 14112 to 14688 passes.
    line.c_cflag = (line.c_cflag & ~(CBAUD | CIBAUD)) | BOTHER;
    line.c_ispeed = line.c_ospeed = baud;
    // A device takes the nearest speed that it has, and calls that success.
    return ioctl(descriptor, TCSETS2, &line) == 0 && ioctl(descriptor, TCGETS2, &line) == 0 &&
           std::abs(static_cast<int>(line.c_ospeed) - baud) <= baud * kTolerancePercent / 100;
}

bool IsPseudoTerminal(int descriptor) {
    struct stat status = {};
    return fstat(descriptor, &status) == 0 && major(status.st_rdev) >= UNIX98_PTY_SLAVE_MAJOR &&
           major(status.st_rdev) < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
}

// Calls `step` with the count so far, whenever the descriptor is ready, until all bytes are
// through, time is up or the line breaks.
template <typename Step>
unsigned long Transfer(int descriptor, short event, unsigned long length, int timeout, Step step) {
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + milliseconds(timeout);
    const auto waitUntilReady = [&] {
        // Rounded up, so that the last fraction of a millisecond does not become a zero wait; held
        // at 0, because a negative value would make poll wait for ever.
        const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
        pollfd request = {descriptor, event, 0};
        return poll(&request, 1, std::max(static_cast<int>(left.count()), 0));
    };

    unsigned long done = 0;
    while (descriptor >= 0 && done < length && Uninterrupted(waitUntilReady) > 0) {
        const ssize_t count = step(done);
        if (count > 0) {
            done += count;
        } else if (count == 0 || errno != EAGAIN || steady_clock::now() >= deadline) {
            break;
        }
    }
    return done;
}

}  // namespace

bool CTerminalPort::Open() {
    m_openFailure.clear();
    try {
        OpenOrThrow();
    } catch (const CFailure& failure) {
        m_openFailure = failure.what();
        Close();
    }
    return m_descriptor.IsOpen();
}

void CTerminalPort::OpenOrThrow() {
    Close();
    // Without O_NONBLOCK the open could wait for a carrier, as CLOCAL is set only later, and a
    // write could outlast its deadline.
    m_descriptor.Reset(open(m_device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!m_descriptor.IsOpen()) throw CFailure("cannot open", errno);
    MakeRaw(m_descriptor, m_settings);
    // Speed means nothing to a pseudo-terminal, and emulators do not always pass the request on.
    if (m_settings && !SetSpeed(m_descriptor, m_settings->baud) &&
        !IsPseudoTerminal(m_descriptor)) {
        throw CFailure("cannot run at " + std::to_string(m_settings->baud) + " baud");
    }
}

void CTerminalPort::PrepareFirst() {
    // On Linux a non-zero argument makes TCSBRK wait for the output to drain; zero would send a
    // break.
    constexpr int kWithoutBreak = 1;
    Uninterrupted([this] { return ioctl(m_descriptor, TCSBRK, kWithoutBreak); });
}

void CTerminalPort::PrepareSecond() { ioctl(m_descriptor, TCFLSH, TCIFLUSH); }

unsigned long CTerminalPort::Write(const void* bytes, unsigned long length, int timeout) {
    // Counts bytes that the driver has accepted, which may still be queued until PrepareFirst has
    // waited for them.
    return Transfer(m_descriptor, POLLOUT, length, timeout, [&](unsigned long done) {
        return write(m_descriptor, static_cast<const char*>(bytes) + done, length - done);
    });
}

unsigned long CTerminalPort::Read(void* buffer, unsigned long length, int timeout) {
    const unsigned long count =
        Transfer(m_descriptor, POLLIN, length, timeout, [&](unsigned long done) {
            return read(m_descriptor, static_cast<char*>(buffer) + done, length - done);
        });
    // Once set, this stays set through Close and a new Open.
    m_hasReceived |= count > 0;
    return count;
}

}  // namespace vesk
