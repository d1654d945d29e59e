#pragma once
// Turns image file names into shared surfaces: one surface per name while layers show it, a byte-limited cache of
// released surfaces (least recently released evicted first), and a worker thread that decodes requested images
// ahead of time.
#include "render/ISurface.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace orvinta {

class IGraphicsRenderer;

class CSurfaceManager {
public:
    // Makes an empty surface of the renderer's kind.
    using SurfaceFactory = std::function<std::shared_ptr<ISurface>()>;
    // Decodes the named image file into the surface (the image loaders' LoadFile); true on FAILURE. Called on the
    // engine thread and on the worker, possibly at the same time.
    using FileLoader = std::function<bool(ISurface& surface, const std::string& name)>;

    struct SInUse {
        std::shared_ptr<ISurface> surface;
        int count = 0;
    };

    // `cacheLimit` is in bytes (ini.SurfaceCacheSize; 0 keeps nothing). The worker starts here.
    CSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer, FileLoader loader, int64_t cacheLimit);
    CSurfaceManager(SurfaceFactory factory, FileLoader loader, int64_t cacheLimit);
    CSurfaceManager(const CSurfaceManager&) = delete;
    CSurfaceManager& operator=(const CSurfaceManager&) = delete;
    // Stops the worker (a decode under way is finished first) and frees everything.
    virtual ~CSurfaceManager();

    std::shared_ptr<const ISurface> Acquire(const std::string& name) { return Acquire(name, false); }
    // A surface in use or cached under `name` is shared, read-only: every user of the name holds the same pixels,
    // so whatever changes pixels works on its own copy; a ready surface the worker decoded is taken over.
    // Otherwise: synchronously the image is decoded now (a queued request of that name is taken away from the
    // worker) and an empty result means the decode failed; asynchronously a request is queued and the result is
    // empty (Acquire the name again later; the worker's surface is kept until then or until Unbind).
    virtual std::shared_ptr<const ISurface> Acquire(const std::string& name, bool asynchronous);
    // Cancels a queued or running request of that name, forgets a surface the worker decoded for it, and
    // releases one use of the name when it is in use.
    virtual void Unbind(const std::string& name);
    // Ends one use of a surface from Acquire; the last one moves it into the cache.
    virtual void Release(const ISurface* surface);
    virtual void DropCached(const std::string& name);
    virtual void DropCachedSurface(const ISurface* surface);
    virtual void ClearCache();
    virtual void StartWorker();
    virtual void StopWorker();
    virtual void ClearRequests();
    virtual bool IsRequested(const std::string& name) const;
    virtual bool HasRequests() const;
    virtual std::shared_ptr<ISurface> FindBound(int key) const;
    // Snapshots for the debug dump.
    virtual std::map<std::string, SInUse> GetInUseMap() const;
    virtual std::map<std::string, std::shared_ptr<ISurface>> GetCache() const;
    // Evicts the least recently released surfaces until the cache fits its limit.
    virtual void Trim();

    // Keeps a surface under an integer key for FindBound (empty surface: forgets the key).
    void Bind(int key, std::shared_ptr<ISurface> surface);
    // Blocks until the request queue is empty and the worker is idle (or the worker is stopped).
    void WaitForRequests();
    int64_t GetCacheSize() const;
    int64_t GetCacheLimit() const { return m_cacheLimit; }

private:
    struct SRequest {
        std::string name;
        std::shared_ptr<ISurface> surface;
    };

    void WorkerLoop();
    void TrimLocked();
    void DropCachedLocked(const std::string& name);
    std::shared_ptr<ISurface> UseLocked(const std::string& name, std::shared_ptr<ISurface> surface);
    void ReleaseLocked(const ISurface* surface);

    SurfaceFactory m_factory;
    FileLoader m_loader;
    const int64_t m_cacheLimit;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    int64_t m_cacheSize = 0;
    std::unordered_map<std::string, SInUse> m_inUse;
    std::unordered_map<const ISurface*, std::string> m_names;
    std::unordered_map<int, std::shared_ptr<ISurface>> m_bound;
    std::unordered_map<std::string, std::shared_ptr<ISurface>> m_cache;
    std::deque<std::string> m_cacheOrder;
    // Surfaces the worker finished, waiting for the Acquire that asked for them.
    std::unordered_map<std::string, std::shared_ptr<ISurface>> m_ready;
    std::deque<SRequest> m_requests;
    std::string m_decoding; // the name the worker is decoding, or ""
    bool m_decodingCancelled = false;
    bool m_quit = false;
    std::thread m_worker;
};

} // namespace orvinta
