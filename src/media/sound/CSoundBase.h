#pragma once
// What CVorbis and CWave share: the optional loop part and the switch from the main file to it. `Read` plays the
// main file to its end and continues with the loop part in the same call, so the seam has no gap; once in the loop
// part, `Rewind` rewinds only the loop part, so a looping sound plays its intro once and then repeats the loop.
#include "media/sound/ISound.h"

#include <memory>

namespace orvinta {

class CSoundBase : public ISound {
public:
    int Read(void* buffer, int bytes) final;
    void Rewind() final;
    int GetLoopDataSize() const final { return m_loop ? m_loop->GetDataSize() : 0; }
    void LoadToMemory() final;

    // Attaches the loop part. Returns true on FAILURE: its rate, channels or sample size differ from this sound's
    // (the two would not join into one stream), and the part is then dropped.
    [[nodiscard]] bool SetLoopPart(std::unique_ptr<ISound> loop);
    bool HasLoopPart() const { return m_loop != nullptr; }
    bool IsInLoopPart() const { return m_inLoop; }

protected:
    // The main file only: bytes read (whole frames), 0 at its end, -1 when nothing is open.
    virtual int ReadMain(void* buffer, int bytes) = 0;
    virtual void RewindMain() = 0;
    virtual void LoadMainToMemory() = 0;

private:
    std::unique_ptr<ISound> m_loop;
    bool m_inLoop = false;
};

} // namespace orvinta
