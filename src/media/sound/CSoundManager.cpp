/*
 * The manager maps integer handles to sound players and drives their volume, pan and fades. The
 * applied volume is the master volume times each gain slot over 1000. Update steps the SFade
 * records against the injected clock, and a finished fade marked stopAtEnd stops its player.
 * Completion callbacks only queue handles; Update passes them to m_finished after stepping.
 * Managers sit in a process-wide set so Load can first sweep finished objects of every manager.
 */
#include "media/sound/CSoundManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace orvinta {

namespace {

// Every manager of the process, so that loading into one also sweeps the stopped sounds of the others.
std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}
std::set<CSoundManager*>& Registry() {
    static std::set<CSoundManager*> managers;
    return managers;
}

} // namespace

int CSoundManager::SFade::ValueAt(uint32_t now) const {
    // The signed difference stays small across a wrap of the uint32 clock. A fade from 0 to 1000
    // over 300 ms gives 333 at 100 ms.
    const int32_t elapsed = int32_t(now - start);
    if (elapsed <= 0)
        return from;
    if (elapsed >= duration)
        return to;
    // Linear easing truncated toward zero, as every integer tween of the engine.
    return static_cast<int>(std::trunc(from + double(to - from) * elapsed / duration));
}

CSoundManager::CSoundManager(std::shared_ptr<ISoundPlayerFactory> factory,
                             std::shared_ptr<const CSoundLoaders> loaders, std::function<uint32_t()> clock)
    : m_factory(std::move(factory)), m_loaders(std::move(loaders)), m_clock(std::move(clock)) {
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry().insert(this);
}

CSoundManager::~CSoundManager() {
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        // The manager is unregistered first; the completion callbacks capture `this` and are
        // cleared next.
        Registry().erase(this);
    }
    for (auto& [handle, object] : m_objects)
        object.m_player->ClearCompletion();
}

CSoundManager::CSoundObject* CSoundManager::Find(int handle) {
    auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : &it->second;
}

const CSoundManager::CSoundObject* CSoundManager::Find(int handle) const {
    auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : &it->second;
}

void CSoundManager::Sweep() {
    for (auto it = m_objects.begin(); it != m_objects.end();)
        it = it->second.m_player->IsPlaying() == 0 ? m_objects.erase(it) : std::next(it);
}

int CSoundManager::Load(const std::string& name, int bufferMs) {
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        for (CSoundManager* manager : Registry())
            manager->Sweep();
    }
    if (!m_loaders)
        return 0;
    std::unique_ptr<ISound> sound = m_loaders->LoadName(name);
    if (!sound)
        return 0;
    return Add(std::shared_ptr<ISound>(std::move(sound)), bufferMs);
}

int CSoundManager::Add(std::shared_ptr<ISound> sound, int bufferMs) {
    if (!sound || !m_factory)
        return 0;
    std::shared_ptr<ISoundPlayer> player = m_factory->Create();
    if (!player || player->Open(std::move(sound), bufferMs))
        return 0;
    const int handle = m_nextHandle++;
    // The callback only queues the handle; Update delivers it.
    player->SetCompletion([this, handle] { m_justFinished.push_back(handle); });
    CSoundObject& object = m_objects[handle];
    object.m_player = std::move(player);
    ApplyVolume(object);
    return handle;
}

void CSoundManager::ApplyVolume(CSoundObject& object) {
    if (m_muted)
        return;
    double volume = m_masterVolume;
    // For example, master 800 with gains 500 and 1000 applies 800 × 0.5 × 1.0 = 400. While muted
    // nothing is applied, and SetMute(false) applies it again.
    for (const auto& [slot, gain] : object.m_gains)
        volume *= gain / 1000.0;
    object.m_player->SetVolume(static_cast<int>(std::lround(volume)));
}

bool CSoundManager::Play(int handle, int fadeInMs, bool loop) {
    CSoundObject* object = Find(handle);
    if (!object)
        return true;
    // Play cancels a pending fade on the fade slot, such as a fade-out. A fade-in sets the slot to
    // 0 and fades it to 1000.
    object->m_gainFades.erase(s_fadeSlot);
    if (fadeInMs > 0) {
        object->m_gains[s_fadeSlot] = 0;
        object->m_gainFades[s_fadeSlot] = SFade{0, 1000, m_clock ? m_clock() : 0, fadeInMs, false};
    }
    ApplyVolume(*object);
    if (object->m_player->Play(loop))
        return true;
    return false;
}

void CSoundManager::Stop(int handle, int fadeOutMs) {
    CSoundObject* object = Find(handle);
    if (!object)
        return;
    object->m_gainFades.erase(s_fadeSlot);
    // A fade-out runs only on a playing sound. It starts from the slot's current value (1000 if
    // unset) and leaves the stop to Update; otherwise the sound stops at once.
    if (fadeOutMs > 0 && object->m_player->IsPlaying() != 0) {
        const auto it = object->m_gains.find(s_fadeSlot);
        const int from = it == object->m_gains.end() ? 1000 : it->second;
        object->m_gainFades[s_fadeSlot] = SFade{from, 0, m_clock ? m_clock() : 0, fadeOutMs, true};
        return;
    }
    object->m_player->Stop();
}

void CSoundManager::SetGain(int handle, int slot, int value, int ms) {
    CSoundObject* object = Find(handle);
    if (!object)
        return;
    value = std::clamp(value, 0, 1000);
    // A new fade replaces any fade on the same slot and starts from the slot's current value, 1000
    // if unset.
    object->m_gainFades.erase(slot);
    if (ms <= 0) {
        object->m_gains[slot] = value;
        ApplyVolume(*object);
        return;
    }
    const auto it = object->m_gains.find(slot);
    const int from = it == object->m_gains.end() ? 1000 : it->second;
    object->m_gainFades[slot] = SFade{from, value, m_clock ? m_clock() : 0, ms, false};
}

void CSoundManager::SetPan(int handle, int value, int ms) {
    CSoundObject* object = Find(handle);
    if (!object)
        return;
    // The range is -1000 to 1000, and a pan fade starts from the last pan applied.
    value = std::clamp(value, -1000, 1000);
    object->m_panFade.reset();
    if (ms <= 0) {
        object->m_pan = value;
        object->m_player->SetPan(value);
        return;
    }
    object->m_panFade = SFade{object->m_pan, value, m_clock ? m_clock() : 0, ms, false};
}

int CSoundManager::GetGain(int handle, int slot) const {
    const CSoundObject* object = Find(handle);
    if (!object)
        return 1000;
    const auto it = object->m_gains.find(slot);
    return it == object->m_gains.end() ? 1000 : it->second;
}

int CSoundManager::GetPan(int handle) const {
    const CSoundObject* object = Find(handle);
    return object ? object->m_pan : 0;
}

void CSoundManager::SetMasterVolume(int volume) {
    m_masterVolume = std::clamp(volume, 0, 1000);
    for (auto& [handle, object] : m_objects)
        ApplyVolume(object);
}

void CSoundManager::SetMute(bool muted) {
    m_muted = muted;
    for (auto& [handle, object] : m_objects) {
        if (muted)
            object.m_player->SetVolume(0);
        else
            ApplyVolume(object);
    }
}

bool CSoundManager::IsPlaying(int handle) const {
    const CSoundObject* object = Find(handle);
    return object && object->m_player->IsPlaying() != 0;
}

uint32_t CSoundManager::GetStartTime(int handle) const {
    const CSoundObject* object = Find(handle);
    return object ? object->m_player->GetStartTime() : 0;
}

int CSoundManager::GetAppliedVolume(int handle) const {
    const CSoundObject* object = Find(handle);
    return object ? object->m_player->GetVolume() : -1;
}

// Every fading slot is written, and volume is applied once if any value changed. The result is
// true when a finished fade asked to stop the sound.
bool CSoundManager::StepFades(CSoundObject& object, uint32_t now) {
    bool changed = false;
    bool stop = false;
    for (auto it = object.m_gainFades.begin(); it != object.m_gainFades.end();) {
        const SFade& fade = it->second;
        const int value = fade.ValueAt(now);
        if (object.m_gains[it->first] != value) {
            object.m_gains[it->first] = value;
            changed = true;
        }
        if (fade.IsDoneAt(now)) {
            stop = stop || fade.stopAtEnd;
            it = object.m_gainFades.erase(it);
        } else {
            ++it;
        }
    }
    if (changed)
        ApplyVolume(object);
    if (object.m_panFade) {
        const int pan = object.m_panFade->ValueAt(now);
        if (pan != object.m_pan) {
            object.m_pan = pan;
            object.m_player->SetPan(pan);
        }
        if (object.m_panFade->IsDoneAt(now))
            object.m_panFade.reset();
    }
    return stop;
}

void CSoundManager::Update() {
    const uint32_t now = m_clock ? m_clock() : 0;
    for (auto& [handle, object] : m_objects) {
        if (StepFades(object, now))
            object.m_player->Stop();
        object.m_player->Update();
    }
    if (m_justFinished.empty())
        return;
    // The queue is swapped out before delivery, so completions queued during the callbacks are
    // delivered by the next Update.
    std::vector<int> finished;
    finished.swap(m_justFinished);
    if (m_finished)
        for (int handle : finished)
            m_finished(handle);
}

} // namespace orvinta
