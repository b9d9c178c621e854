#pragma once

#include "vesk/RoboHost.h"

namespace vesk {

// Hands every call on to another port, for a port that changes only some of them. The other port
// outlives it.
class CForwardingPort : public CSerial {
public:
    explicit CForwardingPort(CSerial& port) : m_port(port) {}

    bool IsConfigured() override { return m_port.IsConfigured(); }
    void Configure(int baud, int dataBits, int stopBits, int parity) override {
        m_port.Configure(baud, dataBits, stopBits, parity);
    }
    bool Open() override { return m_port.Open(); }
    void Close() override { m_port.Close(); }
    void PrepareFirst() override { m_port.PrepareFirst(); }
    void PrepareSecond() override { m_port.PrepareSecond(); }
    unsigned long Write(const void* bytes, unsigned long length, int timeout) override {
        return m_port.Write(bytes, length, timeout);
    }
    unsigned long Read(void* buffer, unsigned long length, int timeout) override {
        return m_port.Read(buffer, length, timeout);
    }

private:
    CSerial& m_port;
};

}  // namespace vesk
