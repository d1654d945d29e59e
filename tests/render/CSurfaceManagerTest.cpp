#include "render/CSurfaceManager.h"
#include "render/CSurface.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace orvinta {
namespace {

// A stand-in for the image loaders: "name" decodes to a 10 x 10 surface (400 bytes), names starting with "bad"
// fail, and "gate" holds its decoder until Open() so tests can act while the worker is busy. Counts decodes and
// remembers which thread ran each one.
class CFakeImages {
public:
    bool Load(ISurface& surface, const std::string& name) {
        std::unique_lock<std::mutex> hold(m_lock);
        ++m_decodes[name];
        m_threads[name] = std::this_thread::get_id();
        if (name == "gate") {
            m_inGate = true;
            m_changed.notify_all();
            m_changed.wait(hold, [this] { return m_open; });
        }
        return name.rfind("bad", 0) == 0 || surface.Create(10, 10, kFormatBgra, 0);
    }
    void WaitUntilInGate() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return m_inGate; });
    }
    void Open() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    int Decodes(const std::string& name) {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_decodes[name];
    }
    std::thread::id Thread(const std::string& name) {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_threads[name];
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, int> m_decodes;
    std::map<std::string, std::thread::id> m_threads;
    bool m_inGate = false;
    bool m_open = false;
};

std::unique_ptr<CSurfaceManager> MakeManager(CFakeImages& images, int64_t limit) {
    return std::make_unique<CSurfaceManager>(
        CSurfaceManager::SurfaceFactory([] { return std::make_shared<CSurface>(); }),
        [&images](ISurface& surface, const std::string& name) { return images.Load(surface, name); }, limit);
}

TEST(CSurfaceManager, SharesSurfacesInUseAndEvictsTheLeastRecentlyReleased) {
    CFakeImages images;
    auto manager = MakeManager(images, 800); // room for two released surfaces
    const auto a = manager->Acquire("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(manager->Acquire("a"), a);
    manager->Release(a.get());
    EXPECT_EQ(manager->GetInUseMap().at("a").count, 1); // the other layer still shows it
    EXPECT_TRUE(manager->GetCache().empty());

    const auto b = manager->Acquire("b"), c = manager->Acquire("c");
    for (const auto& s : {a, b, c})
        manager->Release(s.get());
    EXPECT_EQ(manager->GetCacheSize(), 800);
    EXPECT_EQ(manager->GetCache().count("a"), 0u); // released first, evicted first
    EXPECT_EQ(manager->Acquire("b"), b);           // a cache hit: no decode
    EXPECT_EQ(manager->GetCacheSize(), 400);
    EXPECT_NE(manager->Acquire("a"), nullptr);
    EXPECT_EQ(images.Decodes("a"), 2);
    EXPECT_EQ(images.Decodes("b"), 1);

    EXPECT_EQ(manager->Acquire("bad"), nullptr);
    EXPECT_TRUE(manager->GetInUseMap().count("bad") == 0);
    manager->Release(nullptr); // unknown surfaces are ignored
    manager->ClearCache();
    EXPECT_EQ(manager->GetCacheSize(), 0);
}

TEST(CSurfaceManager, ZeroLimitKeepsNothingAfterRelease) {
    CFakeImages images;
    auto manager = MakeManager(images, 0);
    const auto first = manager->Acquire("a");
    manager->Release(first.get());
    EXPECT_TRUE(manager->GetCache().empty());
    EXPECT_NE(manager->Acquire("a"), nullptr);
    EXPECT_EQ(images.Decodes("a"), 2);
    EXPECT_EQ(first.use_count(), 1); // a surface stays alive while a holder keeps it, cache or not
}

TEST(CSurfaceManager, AsynchronousRequestsAreDecodedOnTheWorker) {
    CFakeImages images;
    auto manager = MakeManager(images, 0);
    EXPECT_EQ(manager->Acquire("a", true), nullptr);
    EXPECT_EQ(manager->Acquire("bad", true), nullptr);
    manager->WaitForRequests();
    EXPECT_NE(images.Thread("a"), std::this_thread::get_id());
    const auto a = manager->Acquire("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetWidth(), 10);
    EXPECT_EQ(images.Decodes("a"), 1);
    EXPECT_EQ(manager->Acquire("bad"), nullptr); // a failed background decode is retried, and fails again
    EXPECT_EQ(images.Decodes("bad"), 2);
}

TEST(CSurfaceManager, SynchronousAcquireTakesOverAQueuedRequest) {
    CFakeImages images;
    auto manager = MakeManager(images, 0);
    manager->Acquire("gate", true);
    images.WaitUntilInGate(); // the worker is busy
    EXPECT_EQ(manager->Acquire("x", true), nullptr);
    EXPECT_EQ(manager->Acquire("x", true), nullptr); // already queued: not queued twice
    EXPECT_TRUE(manager->IsRequested("x"));

    const auto x = manager->Acquire("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->GetWidth(), 10); // complete
    EXPECT_FALSE(manager->HasRequests());
    images.Open();
    manager->WaitForRequests();
    EXPECT_EQ(images.Decodes("x"), 1);
    EXPECT_EQ(images.Thread("x"), std::this_thread::get_id());
    EXPECT_EQ(manager->Acquire("x"), x);
}

TEST(CSurfaceManager, UnbindCancelsQueuedAndRunningRequests) {
    CFakeImages images;
    auto manager = MakeManager(images, 0);
    manager->Acquire("gate", true);
    images.WaitUntilInGate();
    manager->Acquire("y", true);
    manager->Unbind("y");
    EXPECT_FALSE(manager->IsRequested("y"));
    manager->Unbind("gate"); // the running decode finishes, but its surface is thrown away
    images.Open();
    manager->WaitForRequests();
    EXPECT_EQ(images.Decodes("y"), 0);
    EXPECT_NE(manager->Acquire("gate"), nullptr);
    EXPECT_EQ(images.Decodes("gate"), 2);

    const auto z = manager->Acquire("z");
    manager->Unbind("z"); // releases the use
    EXPECT_TRUE(manager->GetInUseMap().count("z") == 0);

    manager->StopWorker();
    manager->Acquire("late", true);
    manager->WaitForRequests(); // returns: no worker to wait for
    EXPECT_TRUE(manager->IsRequested("late"));
    EXPECT_NE(manager->Acquire("late"), nullptr);
}

} // namespace
} // namespace orvinta
