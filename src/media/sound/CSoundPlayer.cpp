/*
 * Plays one decoded sound through one device buffer. Open sizes that buffer either to hold the
 * whole sound (static) or as a ring of two equal halves. Play rewinds the sound, fills the first
 * part and starts the buffer. Update, called once per frame, refills whichever half the cursor has
 * just left, restarts a stopped static loop, and detects the end of a non-looping sound through
 * the end countdown. End stops the player and then runs the completion callback. The file also
 * holds the decibel conversions, an endless silent source, and the factory that runs a silent
 * keep-alive player.
 */
#include "media/sound/CSoundPlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace orvinta {

namespace {

// A script's buffer length is capped at half a minute per half, so a mistyped length cannot allocate gigabytes.
constexpr int64_t kMaxHalfMs = 30000;

} // namespace

// Worked numbers: 500 gives lround(2000 x log10(0.5)) = -602, and 100 gives -2000.
int VolumeToHundredthsDb(int volume) {
    if (volume >= 1000)
        return 0;
    if (volume <= 0)
        return -10000;
    return static_cast<int>(std::lround(2000.0 * std::log10(volume / 1000.0)));
}

// Mirrors the volume curve on each side: -500 gives -602 and 500 gives +602.
int PanToHundredthsDb(int pan) {
    if (pan >= 1000)
        return 10000;
    if (pan <= -1000)
        return -10000;
    if (pan < 0)
        return static_cast<int>(std::lround(2000.0 * std::log10((pan + 1000) / 1000.0)));
    if (pan > 0)
        return static_cast<int>(std::lround(-2000.0 * std::log10((1000 - pan) / 1000.0)));
    return 0;
}

CSoundPlayer::CSoundPlayer(std::shared_ptr<ISoundDevice> device, std::function<uint32_t()> clock)
    : m_device(std::move(device)), m_clock(std::move(clock)) {}

CSoundPlayer::~CSoundPlayer() {
    Close();
}

bool CSoundPlayer::Open(std::shared_ptr<ISound> sound, int bufferMs) {
    Close();
    if (!sound || !m_device)
        return true;
    m_format.channels = sound->GetChannels();
    m_format.rate = sound->GetSampleRate();
    m_format.bits = sound->GetBitsPerSample();
    if ((m_format.channels != 1 && m_format.channels != 2) || (m_format.bits != 8 && m_format.bits != 16) ||
        m_format.rate <= 0)
        return true;
    const int64_t align = m_format.GetBlockAlign();
    const int64_t perSecond = m_format.GetBytesPerSecond();
    // Example for 44100 Hz, 16-bit stereo (176400 bytes per second): bufferMs 500 gives 88200
    // bytes per half, 0 gives 352800, and 100000 is capped to 30000 ms, giving 5292000.
    int64_t half = bufferMs < 1 ? 2 * perSecond : perSecond * std::min<int64_t>(bufferMs, kMaxHalfMs) / 1000;
    // Rounds down to whole sample frames but keeps at least one, so a very short length still
    // yields a usable half.
    half = std::max(half / align * align, align);
    int64_t size = 0;
    m_static = bufferMs == -1;
    // A static buffer holds the intro plus the loop part, rounded down to whole frames; the half
    // size computed above is then unused.
    if (m_static)
        size = std::max<int64_t>(int64_t(sound->GetDataSize()) + sound->GetLoopDataSize(), align) / align * align;
    else
        size = 2 * half;
    // The device takes an int size, so anything larger fails the open.
    if (size > INT_MAX)
        return true;
    m_halfSize = static_cast<int>(half);
    m_buffer = m_device->CreateBuffer(m_format, static_cast<int>(size));
    if (!m_buffer) {
        Close();
        return true;
    }
    // Volume and pan survive Close, so values set before Open, or on an earlier sound, apply to
    // the new buffer.
    m_buffer->SetVolume(VolumeToHundredthsDb(m_volume));
    m_buffer->SetPan(PanToHundredthsDb(m_pan));
    m_sound = std::move(sound);
    return false;
}

void CSoundPlayer::Close() {
    m_buffer.reset();
    m_sound.reset();
    m_state = 0;
    m_endCountdown = 0;
}

// A failed lock or a negative read makes the caller treat the whole player as failed.
bool CSoundPlayer::Fill(int offset, int bytes) {
    uint8_t* out = m_buffer->Lock(offset, bytes);
    if (!out)
        return false;
    int done = 0;
    bool justRewound = false;
    bool ended = false;
    while (done < bytes) {
        const int got = m_sound->Read(out + done, bytes - done);
        if (got < 0) {
            m_buffer->Unlock(offset, bytes);
            return false;
        }
        done += got;
        if (done >= bytes)
            break;
        // The sound ended before the part is full. A looping sound starts again (an empty one would never fill
        // anything, so a second empty read after a rewind gives silence instead).
        if (m_looping && !(got == 0 && justRewound)) {
            m_sound->Rewind();
            justRewound = true;
            continue;
        }
        ended = true;
        break;
    }
    // Pads the unfilled tail with silence: 128 is the midpoint of 8-bit unsigned samples and 0
    // that of 16-bit signed ones.
    if (done < bytes)
        std::memset(out + done, m_format.bits == 8 ? 128 : 0, static_cast<size_t>(bytes - done));
    m_buffer->Unlock(offset, bytes);
    if (ended && !m_looping) {
        // The end countdown: armed at 2 by the first part that holds the end; the sound ends when refills have
        // counted it down to 0, that is after the part with the end and one more of silence have played.
        if (m_endCountdown == 0)
            m_endCountdown = 2;
        else
            --m_endCountdown;
    }
    return true;
}

bool CSoundPlayer::Play(bool loop) {
    if (!m_buffer)
        return true;
    // A player that is already playing is left as it is and the call still reports success.
    if (m_state != 0)
        return false;
    m_looping = loop;
    m_endCountdown = 0;
    m_sound->Rewind();
    // A sound held whole whose loop part follows its intro repeats from the loop part.
    if (m_static) {
        const int align = m_format.GetBlockAlign();
        m_buffer->SetLoopStart(loop && m_sound->GetLoopDataSize() > 0 ? m_sound->GetDataSize() / align * align : 0);
    }
    // A streaming buffer always loops on the device, because its halves are refilled; a static
    // buffer loops only when asked to. Any failure here closes the player, so it must be opened
    // again.
    if (!Fill(0, m_static ? m_buffer->GetSize() : m_halfSize) ||
        m_buffer->Play(m_static ? loop : true)) {
        Close();
        return true;
    }
    m_state = loop ? 2 : 1;
    m_startTime = m_clock ? m_clock() : 0;
    // Half 0 was just filled, so the next Update fills half 1 straight away.
    m_nextHalf = 1;
    m_lastCursor = m_buffer->GetCurrentPosition();
    return false;
}

void CSoundPlayer::Stop() {
    if (m_state != 0 && m_buffer) {
        m_state = 0;
        m_buffer->Stop();
        // Stop also closes, so a stopped player needs Open before it can play again, and the
        // completion callback does not run.
        m_buffer->SetCurrentPosition(0);
    }
    Close();
}

void CSoundPlayer::End() {
    TCompletion completion = m_completion; // the callback may drop the last reference to this player
    Stop();
    if (completion)
        completion();
}

void CSoundPlayer::Update() {
    if (!m_buffer || m_state == 0)
        return;
    if (m_static) {
        // When a static buffer stops, a looping sound is restarted from 0 and a one-shot sound
        // ends.
        if (!m_buffer->IsPlaying()) {
            if (m_looping) {
                m_buffer->SetCurrentPosition(0);
                if (m_buffer->Play(true))
                    Close();
            } else {
                End();
            }
        }
        return;
    }
    const int cursor = m_buffer->GetCurrentPosition();
    // A buffer whose cursor moved but which reports not playing is restarted; if the restart fails
    // the player closes.
    if (cursor != m_lastCursor && !m_buffer->IsPlaying() && m_buffer->Play(true)) {
        Close();
        return;
    }
    m_lastCursor = cursor;
    // Refills only when the cursor is in the half other than m_nextHalf, that is, once it has left
    // the half that is due for a refill.
    const int playingHalf = cursor >= m_halfSize ? 1 : 0;
    if (playingHalf == m_nextHalf)
        return;
    // The snapshot tells the refill that arms the countdown (0 to 2) apart from the one that takes
    // it from 1 to 0, which ends the sound.
    const int countdown = m_endCountdown;
    if (!Fill(m_nextHalf * m_halfSize, m_halfSize)) {
        m_buffer->Stop();
        return;
    }
    m_nextHalf ^= 1;
    if (countdown != 0 && m_endCountdown == 0)
        End();
}

void CSoundPlayer::SetVolume(int volume) {
    m_volume = volume;
    if (m_buffer)
        m_buffer->SetVolume(VolumeToHundredthsDb(volume));
}

void CSoundPlayer::SetPan(int pan) {
    m_pan = pan;
    if (m_buffer)
        m_buffer->SetPan(PanToHundredthsDb(pan));
}

int CSilence::Read(void* buffer, int bytes) {
    if (bytes <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(bytes));
    return bytes;
}

CSoundPlayerFactory::CSoundPlayerFactory(std::shared_ptr<ISoundDevice> device, std::function<uint32_t()> clock)
    : m_device(std::move(device)), m_clock(std::move(clock)) {}

std::shared_ptr<ISoundPlayer> CSoundPlayerFactory::Create() {
    if (!m_silence) {
        m_silence = std::make_shared<CSoundPlayer>(m_device, m_clock);
        // The keep-alive player uses 1 ms per half (176 bytes at 44100 Hz, 16-bit stereo). If it
        // fails it is closed, but it is kept, so no retry follows.
        if (m_silence->Open(std::make_shared<CSilence>(), 1) || m_silence->Play(true))
            m_silence->Close();
    }
    // Returns a new player that is not yet open.
    return std::make_shared<CSoundPlayer>(m_device, m_clock);
}

void CSoundPlayerFactory::Update() {
    if (m_silence)
        m_silence->Update();
}

} // namespace orvinta
