/*
 * Plays an MJA video as a sequence of JPEG frames drawn into one surface. Open scans the whole
 * file once, keeps an offset and sizes for every complete frame, sizes two reusable byte buffers
 * to the largest colour and mask JPEG, and decodes frame 0 at once. After that, UpdateFrame turns
 * the elapsed time into a frame index and calls ShowFrame only when that index changes. ShowFrame
 * reads the JPEG bytes back from the kept file and decodes them into the surface. Finish stops
 * playback by zeroing the frame duration, which IsPlaying tests.
 */
#include "media/video/CMja.h"

#include "fs/CFile.h"
#include "media/CJpg.h"
#include "render/ISurface.h"

namespace orvinta {

namespace {

// Reads four bytes as a little-endian value; false when the file gives fewer than four.
bool ReadU32(CFile& file, uint32_t& value) {
    uint8_t b[4];
    if (file.Read(b, 4) != 4)
        return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

} // namespace

CMja::CMja() : m_jpeg(std::make_unique<CJpg>()) {}
CMja::~CMja() = default;

int CMja::GetWidth() const {
    return m_surface ? m_surface->GetWidth() : 0;
}

int CMja::GetHeight() const {
    return m_surface ? m_surface->GetHeight() : 0;
}

// Returns true on failure, like the other media Open methods. The frame list and playback state
// are cleared before any check.
bool CMja::Open(const TSurfaceFactory& factory, std::shared_ptr<CFile> file, bool loop) {
    if (!file || !factory)
        return true;
    m_frames.clear();
    m_shown = -1;
    m_started = false;
    m_error.clear();
    if (file->Seek(0, 0) != 0)
        return true;
    uint8_t header[4];
    uint32_t fps = 0;
    if (file->Read(header, 4) != 4 || header[0] != 'M' || header[1] != 'J' || header[2] != 'A' || !ReadU32(*file, fps) ||
        fps == 0)
        return true;
    // Only bit 0 of the byte after the magic is used.
    const bool hasMask = (header[3] & 1) != 0;
    const int64_t fileSize = file->Size();
    if (fileSize < 8)
        return true;

    // Walk the frames; a size that runs past the end of the file ends the index (a truncated last frame).
    uint32_t largestColor = 0;
    uint32_t largestMask = 0;
    int64_t position = 8;
    // Each frame needs at least its 4-byte size field inside the file. A zero size, or a colour or
    // mask JPEG that runs past the end, stops the walk with the frames found so far.
    while (position + 4 <= fileSize) {
        uint32_t colorSize = 0;
        if (file->Seek(position, 0) != 0 || !ReadU32(*file, colorSize))
            break;
        // Example: the first size field is at offset 8, so the colour JPEG starts at 12; with
        // colorSize 1000 the next field is at 1012.
        SFrame frame{position + 4, colorSize, 0};
        int64_t next = frame.offset + int64_t(colorSize);
        if (colorSize == 0 || next > fileSize)
            break;
        if (hasMask) {
            uint32_t maskSize = 0;
            if (next + 4 > fileSize || file->Seek(next, 0) != 0 || !ReadU32(*file, maskSize) || maskSize == 0 ||
                next + 4 + int64_t(maskSize) > fileSize)
                break;
            frame.maskSize = maskSize;
            next += 4 + int64_t(maskSize);
        }
        largestColor = std::max(largestColor, frame.colorSize);
        largestMask = std::max(largestMask, frame.maskSize);
        m_frames.push_back(frame);
        position = next;
    }
    if (m_frames.empty())
        return true;

    // The file and flags are kept only once at least one complete frame was found.
    m_file = std::move(file);
    m_hasMask = hasMask;
    m_loop = loop;
    // Sized to the largest frame so ShowFrame can read any frame into them without reallocating.
    m_color.assign(largestColor, 0);
    m_mask.assign(largestMask, 0);
    m_surface = factory();
    // Example: 25 fps gives 40 ms per frame. Above 1000 fps the integer quotient would be 0, so it
    // is held at 1.
    m_duration = std::max<uint32_t>(1, 1000 / fps);
    // Frame 0 is decoded now, so the surface has a picture before the first UpdateFrame. A failure
    // undoes the open.
    if (!m_surface || !ShowFrame(0)) {
        m_frames.clear();
        m_surface.reset();
        m_file.reset();
        m_duration = 0;
        return true;
    }
    return false;
}

bool CMja::ShowFrame(size_t index) {
    const SFrame& frame = m_frames[index];
    if (m_file->Seek(frame.offset, 0) != 0 || m_file->Read(m_color.data(), frame.colorSize) != frame.colorSize) {
        m_error = "frame " + std::to_string(index) + " cannot be read";
        return false;
    }
    if (frame.maskSize != 0) {
        // The mask's size field sits between the colour and the mask data.
        if (m_file->Seek(frame.offset + int64_t(frame.colorSize) + 4, 0) != 0 ||
            m_file->Read(m_mask.data(), frame.maskSize) != frame.maskSize) {
            m_error = "frame " + std::to_string(index) + " cannot be read";
            return false;
        }
    }
    if (m_jpeg->DecodeJpeg(*m_surface, m_color.data(), frame.colorSize, frame.maskSize ? m_mask.data() : nullptr,
                           frame.maskSize)) {
        m_error = "frame " + std::to_string(index) + " is not a decodable JPEG";
        return false;
    }
    m_shown = int(index);
    return true;
}

// A copy of the callback is run, so the callback may replace or clear m_finish while it runs.
void CMja::Finish() {
    m_duration = 0;
    if (TFinishCallback finish = m_finish)
        finish();
}

// Example: the first call at now 1000 sets the start, and a call at 1130 with 40 ms frames gives
// frame 3. Unsigned subtraction keeps this right across a wrap of the clock.
bool CMja::UpdateFrame(uint32_t now) {
    if (m_duration == 0 || m_frames.empty())
        return false;
    if (!m_started) {
        m_started = true;
        m_start = now;
    }
    size_t frame = size_t((now - m_start) / m_duration);
    const size_t last = m_frames.size() - 1;
    bool ended = false;
    // With 10 frames, last is 9, reached once 360 ms have passed. A looping video restarts its
    // clock here, and a video that does not loop is marked to end after this frame is shown.
    if (frame >= last) {
        frame = last;
        if (m_loop)
            m_start = now;
        else
            ended = true;
    }
    bool changed = false;
    // The JPEG is decoded only when the index moves, and the return value reports only such a
    // change. A frame that cannot be shown ends playback.
    if (int(frame) != m_shown) {
        if (!ShowFrame(frame)) {
            Finish();
            return false;
        }
        changed = true;
    }
    if (ended)
        Finish();
    return changed;
}

} // namespace orvinta
