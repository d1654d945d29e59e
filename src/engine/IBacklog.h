#pragma once
// The backlog of read pages as the engine holds it. The text subsystem provides the real one; the engine only
// owns it for now.

namespace orvinta {

class IBacklog {
public:
    virtual ~IBacklog() = default;
    virtual int GetPageCount() const = 0;
};

class CNullBacklog final : public IBacklog {
public:
    int GetPageCount() const override { return 0; }
};

} // namespace orvinta
