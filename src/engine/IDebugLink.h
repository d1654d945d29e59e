#pragma once
// The debugging facilities the engine polls once per frame: the channel to an external debugger and the debug
// HTTP server. The net subsystem provides them; until then the null ones are closed.
#include <string>

namespace orvinta {

class IDebugChannel {
public:
    virtual ~IDebugChannel() = default;
    virtual bool IsOpen() const = 0;
    // Opens the channel when none is open; returns true on failure.
    virtual bool Open() = 0;
    // Sends a text message (the receiver sees it with its terminating zero).
    virtual void Send(const std::string& text) = 0;
    virtual void Poll() = 0;
};

class IDebugServer {
public:
    virtual ~IDebugServer() = default;
    // Starts serving `root` on `port`; returns true on failure.
    virtual bool Start(int port, const std::string& root) = 0;
    virtual void Poll() = 0;
};

class CNullDebugChannel final : public IDebugChannel {
public:
    bool IsOpen() const override { return false; }
    bool Open() override { return true; }
    void Send(const std::string&) override {}
    void Poll() override {}
};

class CNullDebugServer final : public IDebugServer {
public:
    bool Start(int, const std::string&) override { return true; }
    void Poll() override {}
};

} // namespace orvinta
