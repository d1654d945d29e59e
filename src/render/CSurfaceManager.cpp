/*
 * Shares decoded surfaces by name and keeps released ones in a cache limited by byte size. A name
 * moves through a queue of background requests, a ready map filled by the worker thread, the
 * reference-counted in-use map and the cache, which is kept oldest first. m_names maps each in-use
 * or cached surface back to its name, so Release can work from a pointer. One mutex guards all of
 * this, and the loader runs with the lock dropped on both worker and calling threads. The worker
 * starts in the constructor and is joined in the destructor.
 */
#include "render/CSurfaceManager.h"

#include "render/IGraphicsRenderer.h"

#include <algorithm>

namespace orvinta {

// The factory captures the renderer's shared pointer, which keeps the renderer alive as long as
// the manager holds the factory.
CSurfaceManager::CSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer, FileLoader loader, int64_t cacheLimit)
    : CSurfaceManager(SurfaceFactory([renderer] { return renderer ? renderer->CreateSurface() : nullptr; }),
                      std::move(loader), cacheLimit) {}

CSurfaceManager::CSurfaceManager(SurfaceFactory factory, FileLoader loader, int64_t cacheLimit)
    : m_factory(std::move(factory)), m_loader(std::move(loader)), m_cacheLimit(std::max<int64_t>(cacheLimit, 0)) {
    StartWorker();
}

CSurfaceManager::~CSurfaceManager() {
    StopWorker();
}

std::shared_ptr<ISurface> CSurfaceManager::UseLocked(const std::string& name, std::shared_ptr<ISurface> surface) {
    m_inUse[name] = SInUse{surface, 1};
    m_names[surface.get()] = name;
    return surface;
}

std::shared_ptr<const ISurface> CSurfaceManager::Acquire(const std::string& name, bool asynchronous) {
    std::unique_lock<std::mutex> hold(m_lock);
    // The lookup order is in use, then cache, then ready, then request or decode, so a surface
    // available anywhere is reused before any new decode.
    if (auto used = m_inUse.find(name); used != m_inUse.end()) {
        ++used->second.count;
        return used->second.surface;
    }
    if (auto cached = m_cache.find(name); cached != m_cache.end()) {
        std::shared_ptr<ISurface> surface = cached->second;
        // Leaving the cache also drops the name mapping; UseLocked adds it back.
        DropCachedLocked(name);
        return UseLocked(name, std::move(surface));
    }
    if (auto ready = m_ready.find(name); ready != m_ready.end()) {
        std::shared_ptr<ISurface> surface = std::move(ready->second);
        m_ready.erase(ready);
        return UseLocked(name, std::move(surface));
    }
    TrimLocked();
    auto queued = std::find_if(m_requests.begin(), m_requests.end(), [&](const SRequest& r) { return r.name == name; });
    std::shared_ptr<ISurface> surface;
    if (queued != m_requests.end()) {
        if (asynchronous)
            return nullptr; // the worker is already on it
        // A synchronous call takes over the queued request's surface and decodes it here, so the
        // name is not decoded twice.
        surface = std::move(queued->surface);
        m_requests.erase(queued);
    } else {
        // Asynchronous calls also wait on a decode the worker is running, unless Unbind cancelled
        // it.
        if (asynchronous && m_decoding == name && !m_decodingCancelled)
            return nullptr;
        surface = m_factory ? m_factory() : nullptr;
        if (!surface)
            return nullptr;
        // Asynchronous callers get nullptr now and call again later; the worker's result waits for
        // them in m_ready.
        if (asynchronous) {
            m_requests.push_back(SRequest{name, std::move(surface)});
            m_wake.notify_one();
            return nullptr;
        }
    }
    // Decode on the calling thread without holding the lock, so the worker and other callers are not blocked.
    hold.unlock();
    // The loader returns true on failure, and a missing loader counts as a failure.
    const bool failed = !m_loader || m_loader(*surface, name);
    hold.lock();
    if (failed)
        return nullptr;
    if (auto used = m_inUse.find(name); used != m_inUse.end()) { // shared while we decoded
        ++used->second.count;
        return used->second.surface;
    }
    m_ready.erase(name); // a copy the worker decoded meanwhile is not needed
    return UseLocked(name, std::move(surface));
}

void CSurfaceManager::Unbind(const std::string& name) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_requests.erase(
        std::remove_if(m_requests.begin(), m_requests.end(), [&](const SRequest& r) { return r.name == name; }),
        m_requests.end());
    // A running decode cannot be stopped, but its result is discarded when it finishes.
    if (m_decoding == name)
        m_decodingCancelled = true;
    m_ready.erase(name);
    // Only one reference is dropped; other holders keep the surface in use.
    if (auto used = m_inUse.find(name); used != m_inUse.end())
        ReleaseLocked(used->second.surface.get());
    m_idle.notify_all();
}

void CSurfaceManager::Release(const ISurface* surface) {
    std::lock_guard<std::mutex> hold(m_lock);
    ReleaseLocked(surface);
}

void CSurfaceManager::ReleaseLocked(const ISurface* surface) {
    const auto named = m_names.find(surface);
    if (named == m_names.end())
        return;
    const std::string name = named->second;
    const auto used = m_inUse.find(name);
    if (used == m_inUse.end() || used->second.surface.get() != surface)
        return; // cached already: not in use
    if (--used->second.count > 0)
        return;
    std::shared_ptr<ISurface> released = std::move(used->second.surface);
    m_inUse.erase(used);
    // At count 0 the surface moves to the newest end of the cache and is trimmed at once if the
    // cache is over its limit. A surface that alone exceeds the limit is dropped right away.
    m_cacheSize += released->GetByteSize();
    m_cache[name] = std::move(released);
    m_cacheOrder.push_back(name);
    TrimLocked();
}

void CSurfaceManager::DropCachedLocked(const std::string& name) {
    const auto cached = m_cache.find(name);
    if (cached == m_cache.end())
        return;
    m_cacheSize -= cached->second->GetByteSize();
    m_names.erase(cached->second.get());
    m_cache.erase(cached);
    // The name is removed from the order list wherever it sits, since Acquire can take any entry
    // out.
    m_cacheOrder.erase(std::remove(m_cacheOrder.begin(), m_cacheOrder.end(), name), m_cacheOrder.end());
}

void CSurfaceManager::DropCached(const std::string& name) {
    std::lock_guard<std::mutex> hold(m_lock);
    DropCachedLocked(name);
}

void CSurfaceManager::DropCachedSurface(const ISurface* surface) {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto named = m_names.find(surface);
    // The name is copied because DropCachedLocked erases the m_names entry it would otherwise
    // refer to.
    if (named != m_names.end() && m_cache.count(named->second) && m_cache[named->second].get() == surface)
        DropCachedLocked(std::string(named->second));
}

void CSurfaceManager::ClearCache() {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& [name, surface] : m_cache)
        m_names.erase(surface.get());
    m_cache.clear();
    m_cacheOrder.clear();
    m_cacheSize = 0;
}

void CSurfaceManager::Trim() {
    std::lock_guard<std::mutex> hold(m_lock);
    TrimLocked();
}

void CSurfaceManager::TrimLocked() {
    // Entries are dropped oldest first. The front name is copied because DropCachedLocked erases
    // it from m_cacheOrder.
    while (m_cacheSize > m_cacheLimit && !m_cacheOrder.empty())
        DropCachedLocked(std::string(m_cacheOrder.front()));
}

void CSurfaceManager::StartWorker() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_worker.joinable())
        return;
    m_quit = false;
    m_worker = std::thread([this] { WorkerLoop(); });
}

void CSurfaceManager::StopWorker() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
        // The thread is moved out under the lock and joined outside it, because the worker needs
        // the lock to see m_quit and leave.
        worker = std::move(m_worker);
    }
    m_wake.notify_all();
    if (worker.joinable())
        worker.join();
    // This wakes WaitForRequests callers, whose condition now holds because no worker is joinable.
    m_idle.notify_all();
}

void CSurfaceManager::WorkerLoop() {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_quit) {
        m_wake.wait(hold, [this] { return m_quit || !m_requests.empty(); });
        if (m_quit)
            break;
        // Requests are served first in, first out.
        SRequest request = std::move(m_requests.front());
        m_requests.pop_front();
        // m_decoding lets Acquire and Unbind see the in-flight name, and m_decodingCancelled is
        // reset for it.
        m_decoding = request.name;
        m_decodingCancelled = false;
        hold.unlock();
        const bool failed = !m_loader || m_loader(*request.surface, request.name);
        hold.lock();
        // Only complete surfaces become visible, and only when nobody cancelled or decoded the name meanwhile.
        if (!failed && !m_decodingCancelled && !m_inUse.count(request.name) && !m_cache.count(request.name))
            m_ready[request.name] = std::move(request.surface);
        m_decoding.clear();
        m_idle.notify_all();
    }
}

void CSurfaceManager::WaitForRequests() {
    std::unique_lock<std::mutex> hold(m_lock);
    // Returns when the queue is empty and nothing is decoding, or at once when no worker runs,
    // since nothing would then empty the queue.
    m_idle.wait(hold, [this] { return (m_requests.empty() && m_decoding.empty()) || !m_worker.joinable(); });
}

void CSurfaceManager::ClearRequests() {
    std::lock_guard<std::mutex> hold(m_lock);
    // A decode already running is not affected and may still publish into m_ready.
    m_requests.clear();
    m_idle.notify_all();
}

bool CSurfaceManager::IsRequested(const std::string& name) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return std::any_of(m_requests.begin(), m_requests.end(), [&](const SRequest& r) { return r.name == name; });
}

bool CSurfaceManager::HasRequests() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_requests.empty();
}

void CSurfaceManager::Bind(int key, std::shared_ptr<ISurface> surface) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Bound surfaces are kept apart from named ones and never enter the cache; a null surface
    // removes the key.
    if (surface)
        m_bound[key] = std::move(surface);
    else
        m_bound.erase(key);
}

std::shared_ptr<ISurface> CSurfaceManager::FindBound(int key) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_bound.find(key);
    return found == m_bound.end() ? nullptr : found->second;
}

std::map<std::string, CSurfaceManager::SInUse> CSurfaceManager::GetInUseMap() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return std::map<std::string, SInUse>(m_inUse.begin(), m_inUse.end());
}

std::map<std::string, std::shared_ptr<ISurface>> CSurfaceManager::GetCache() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return std::map<std::string, std::shared_ptr<ISurface>>(m_cache.begin(), m_cache.end());
}

int64_t CSurfaceManager::GetCacheSize() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_cacheSize;
}

} // namespace orvinta
