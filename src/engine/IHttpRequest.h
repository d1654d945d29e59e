#pragma once
// The scenario's HTTP request object (httpget/httppost). The net subsystem provides it; until then the null one
// never has a request in flight.

namespace orvinta {

class IHttpRequest {
public:
    virtual ~IHttpRequest() = default;
    // Advances a request in flight; returns true when it has finished (the engine then restores its status).
    virtual bool Poll() = 0;
};

class CNullHttpRequest final : public IHttpRequest {
public:
    bool Poll() override { return true; }
};

} // namespace orvinta
