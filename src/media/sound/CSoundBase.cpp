/*
 * Once the main part ends short of a request, m_inLoop sends every later Read and Rewind to the
 * loop part; only SetLoopPart clears it.
 */
#include "media/sound/CSoundBase.h"

namespace orvinta {

int CSoundBase::Read(void* buffer, int bytes) {
    if (m_inLoop)
        return m_loop->Read(buffer, bytes);
    const int got = ReadMain(buffer, bytes);
    // A short read is taken as the main file's end. A full read, an error or a sound with no loop
    // part returns as it is.
    if (got < 0 || got >= bytes || !m_loop)
        return got;
    m_inLoop = true;
    m_loop->Rewind();
    const int more = m_loop->Read(static_cast<char*>(buffer) + got, bytes - got);
    // If the loop part yields nothing, the call still returns the main part's bytes.
    return more > 0 ? got + more : got;
}

void CSoundBase::Rewind() {
    if (m_inLoop)
        m_loop->Rewind();
    else
        RewindMain();
}

void CSoundBase::LoadToMemory() {
    LoadMainToMemory();
    if (m_loop)
        m_loop->LoadToMemory();
}

bool CSoundBase::SetLoopPart(std::unique_ptr<ISound> loop) {
    if (!loop || loop->GetSampleRate() != GetSampleRate() || loop->GetChannels() != GetChannels() ||
        loop->GetBitsPerSample() != GetBitsPerSample())
        return true;
    m_loop = std::move(loop);
    m_inLoop = false;
    return false;
}

} // namespace orvinta
