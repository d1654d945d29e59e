/*
 * Decodes Ogg Vorbis with libvorbisfile through callbacks that route every read, seek and tell to
 * SourceRead, SourceSeek and SourceTell. These serve bytes from m_file, or from m_memory once
 * LoadMainToMemory has copied the whole file. Open checks the stream and records rate, channel
 * count and PCM byte size; ReadMain then yields 16-bit frames. RewindMain seeks back to sample 0,
 * or reopens the decoder if that seek fails. Any reopen goes through OpenDecoder, which first
 * seeks the shared source position back to 0.
 */
#include "media/sound/CVorbis.h"

#include "fs/CFile.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace orvinta {

struct CVorbis::SDecoder {
    OggVorbis_File file{};
};

namespace {

// vorbisfile counts in elements of `size` bytes, so the byte count is divided back; a size of 0
// returns 0 and avoids a division by zero.
size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
    if (size == 0)
        return 0;
    return static_cast<CVorbis*>(source)->SourceRead(buffer, size * count) / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
    return static_cast<CVorbis*>(source)->SourceSeek(offset, whence);
}

long TellCallback(void* source) {
    return static_cast<CVorbis*>(source)->SourceTell();
}

// The close callback is null, so the decoder never closes the source; m_file keeps owning it.
const ov_callbacks kCallbacks = {&ReadCallback, &SeekCallback, nullptr, &TellCallback};

// Decoding errors in a row after which a damaged stream counts as ended (a hole is reported once and decoding
// then goes on, so only a stream that yields nothing else reaches this).
constexpr int kMaxErrorsInARow = 16;

} // namespace

CVorbis::CVorbis() = default;

CVorbis::~CVorbis() {
    CloseDecoder();
}

size_t CVorbis::SourceRead(void* buffer, size_t n) {
    if (m_inMemory) {
        // A position at or past the end yields 0 bytes, which the decoder reads as end of file.
        const size_t count = m_memoryPosition < m_memory.size() ? std::min(n, m_memory.size() - m_memoryPosition) : 0;
        if (count)
            std::memcpy(buffer, m_memory.data() + m_memoryPosition, count);
        m_memoryPosition += count;
        return count;
    }
    return m_file ? m_file->Read(buffer, n) : 0;
}

int CVorbis::SourceSeek(int64_t offset, int whence) {
    if (m_inMemory) {
        const int64_t size = static_cast<int64_t>(m_memory.size());
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m_memoryPosition) : size;
        // Rejects an unknown whence, offsets larger than the file in either direction, and targets
        // before 0; a target past the end is accepted and then reads 0 bytes.
        if (whence < 0 || whence > 2 || offset > size || offset < -size || base + offset < 0)
            return -1;
        m_memoryPosition = static_cast<size_t>(base + offset);
        return 0;
    }
    return m_file ? m_file->Seek(offset, whence) : -1;
}

long CVorbis::SourceTell() {
    if (m_inMemory)
        return static_cast<long>(m_memoryPosition);
    return m_file ? static_cast<long>(m_file->Tell()) : -1;
}

bool CVorbis::OpenDecoder() {
    CloseDecoder();
    // ov_open_callbacks starts parsing at the current source position, so the source goes back to
    // 0 first.
    if (SourceSeek(0, SEEK_SET) != 0)
        return false;
    auto decoder = std::make_unique<SDecoder>();
    if (ov_open_callbacks(this, &decoder->file, nullptr, 0, kCallbacks) != 0)
        return false; // ov_open_callbacks cleans up after itself on failure
    // Stored only on success, so a null m_decoder always means there is no live decoder.
    m_decoder = std::move(decoder);
    return true;
}

void CVorbis::CloseDecoder() {
    if (m_decoder) {
        ov_clear(&m_decoder->file);
        m_decoder.reset();
    }
}

bool CVorbis::Open(std::shared_ptr<CFile> file) {
    CloseDecoder();
    m_open = false;
    // Leaves memory mode before the callbacks can run, so the new file is what gets parsed.
    m_inMemory = false;
    m_memory.clear();
    m_file = std::move(file);
    if (!m_file || !OpenDecoder())
        return true;
    const vorbis_info* info = ov_info(&m_decoder->file, -1);
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < 1 || info->rate > 384000) {
        CloseDecoder();
        return true;
    }
    m_rate = static_cast<int>(info->rate);
    m_channels = info->channels;
    const ogg_int64_t samples = ov_pcm_total(&m_decoder->file, -1);
    // Example: 1000000 stereo samples give 4000000 bytes. A total that is unknown or negative (an
    // error code) gives 0.
    const int64_t bytes = samples > 0 ? samples * m_channels * 2 : 0;
    // Caps at INT_MAX rounded down to a multiple of 4, keeping a whole number of 16-bit stereo
    // frames.
    m_dataSize = static_cast<int>(std::min<int64_t>(bytes, INT_MAX / 4 * 4));
    m_open = true;
    return false;
}

int CVorbis::ReadMain(void* buffer, int bytes) {
    if (!m_open || !m_decoder)
        return -1;
    const int frame = m_channels * 2;
    char* out = static_cast<char*>(buffer);
    int done = 0;
    int errors = 0;
    while (bytes - done >= frame) {
        int section = 0;
        // Asks only for whole frames; with stereo and 1002 bytes free, that is 1000.
        const int want = (bytes - done) / frame * frame;
        // The arguments request little-endian (0), 2-byte words (2), signed samples (1).
        const long got = ov_read(&m_decoder->file, out + done, want, 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got < 0) {
            // A hole is skipped and decoding goes on; any other error, or too many holes in a row,
            // ends this read with the bytes gathered so far.
            if (got != OV_HOLE || ++errors >= kMaxErrorsInARow)
                break;
            continue;
        }
        errors = 0;
        // A chained stream whose later link has another channel count would be read with the wrong layout: the
        // sound ends where that link starts.
        const vorbis_info* info = ov_info(&m_decoder->file, section);
        if (!info || info->channels != m_channels)
            break;
        done += static_cast<int>(got);
    }
    return done;
}

void CVorbis::RewindMain() {
    if (!m_open)
        return;
    // ov_pcm_seek returns 0 on success.
    if (m_decoder && ov_pcm_seek(&m_decoder->file, 0) == 0)
        return;
    // Not seekable (or the seek failed): start the decoder afresh at the beginning.
    if (!OpenDecoder())
        m_open = false;
}

void CVorbis::LoadMainToMemory() {
    if (!m_open || m_inMemory || !m_file)
        return;
    const int64_t size = m_file->Size();
    // Remembers where the decoder was reading in the file, so streaming can go on if the copy
    // fails.
    const int64_t resume = m_file->Tell();
    if (size <= 0 || resume < 0 || m_file->Seek(0, SEEK_SET) != 0)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (m_file->Read(bytes.data(), bytes.size()) != bytes.size()) {
        // The decoder goes on reading the file where it was; one that cannot go back there is closed.
        if (m_file->Seek(resume, SEEK_SET) != 0)
            m_open = false;
        return;
    }
    // Records the sample reached, so that after the decoder is reopened over the copy, a sound
    // loaded mid-play continues from that sample.
    const ogg_int64_t position = m_decoder ? ov_pcm_tell(&m_decoder->file) : 0;
    CloseDecoder();
    m_memory = std::move(bytes);
    m_inMemory = true;
    m_memoryPosition = 0;
    if (!OpenDecoder()) {
        m_open = false;
        return;
    }
    if (position > 0)
        ov_pcm_seek(&m_decoder->file, position);
}

} // namespace orvinta
