#pragma once

#include <optional>
#include <string>
#include <utility>

#include "pal/Posix.h"
#include "vesk/RoboHost.h"

namespace vesk {

// A terminal device as a raw line, without flow control or modem signals.
class CTerminalPort final : public CSerial {
public:
    struct LineSettings {
        int baud;
        int dataBits;
        int stopBits;
        int parity;
    };

    explicit CTerminalPort(std::string device) : m_device(std::move(device)) {}

    bool IsConfigured() override { return m_settings.has_value(); }
    void Configure(int baud, int dataBits, int stopBits, int parity) override {
        m_settings = {baud, dataBits, stopBits, parity};
    }
    // Fails for what is no terminal or does not take the settings. Without any, the device keeps
    // its speed and framing.
    bool Open() override;
    void Close() override { m_descriptor.Reset(); }
    // Waits until all has been sent.
    void PrepareFirst() override;
    // Drops what has not been read.
    void PrepareSecond() override;
    // The time-out is for the whole call.
    unsigned long Write(const void* bytes, unsigned long length, int timeout) override;
    unsigned long Read(void* buffer, unsigned long length, int timeout) override;

    // Why the last Open failed; empty if it did not.
    const std::string& OpenFailure() const { return m_openFailure; }
    // Whether any byte has come in since the object was made.
    bool HasReceived() const { return m_hasReceived; }
    // As Configure set them, if it has.
    const std::optional<LineSettings>& Settings() const { return m_settings; }

private:
    void OpenOrThrow();

    const std::string m_device;
    std::optional<LineSettings> m_settings;
    CDescriptor m_descriptor;
    std::string m_openFailure;
    bool m_hasReceived = false;
};

}  // namespace vesk
