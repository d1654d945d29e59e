/*
 * Runs one movie through FFmpeg with a producer thread and a consumer on the engine thread. SState
 * holds every libav object. Open builds them and starts DecodeLoop, which demuxes through
 * ReadPacket and SeekFile and fills m_pictures and m_audio under m_lock. UpdateFrame calls
 * RefillAudio to move queued samples into the looping device buffer, reads the clock, then takes
 * the due picture. Both sides block on m_signal, and each notifies it after changing the queues.
 * The byte counters m_playedBytes, m_totalWritten and m_silence turn the cursor of a looping
 * buffer into a movie time that only grows.
 */
#include "media/video/CVideo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "fs/CFile.h"
#include "media/sound/CSoundPlayer.h"
#include "media/sound/ISoundDevice.h"
#include "render/ISurface.h"

namespace orvinta {

namespace {

// Size of the buffer libavformat reads the file into through ReadPacket.
constexpr int kIoBufferSize = 64 * 1024;
constexpr int kMaxSide = 8192;
constexpr size_t kPictureQueue = 3;     // pictures decoded ahead while the audio has enough
constexpr size_t kPictureQueueHard = 8; // never more than this
constexpr int kAudioAheadMs = 250;      // audio kept in the device buffer ahead of its cursor
constexpr int kAudioQueueMs = 4000;     // decoded audio kept waiting at most (older samples are dropped)

// Returns AVERROR_EOF for a read of zero bytes, which is how libavformat learns that the file has
// ended.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    CFile* file = static_cast<CFile*>(opaque);
    const size_t n = file->Read(buffer, size_t(size));
    return n == 0 ? AVERROR_EOF : int(n);
}

// Answers AVSEEK_SIZE with the file size and ignores AVSEEK_FORCE. It maps SEEK_SET, SEEK_CUR and
// SEEK_END to CFile origins 0, 1 and 2 and returns the new position. An unknown whence or a
// non-zero Seek result gives -1.
int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    CFile* file = static_cast<CFile*>(opaque);
    if (whence & AVSEEK_SIZE)
        return file->Size();
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    if (file->Seek(offset, whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2) != 0)
        return -1;
    return file->Tell();
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

// After Open succeeds, only the decode thread uses these objects. The destructor frees them
// whether Open finished or gave up half way.
struct CVideo::SState {
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Seconds per timestamp tick of the video stream.
    double videoTimeBase = 0;
    int64_t videoStart = 0;
    // Time given to a picture that has no timestamp: the previous picture's time plus frameStepMs.
    int64_t nextPts = 0;
    int64_t frameStepMs = 33;
    std::vector<int16_t> resampled;

    ~SState() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        sws_freeContext(scaler);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        if (format)
            avformat_close_input(&format);
        if (io) {
            // Freed through io->buffer because libavformat may swap the buffer it was given. With
            // custom IO, closing the input does not free the context.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

CVideo::CVideo() = default;

CVideo::~CVideo() {
    // Stop joins the decode thread before the state it uses is destroyed.
    Stop();
}

void CVideo::StopThread() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Setting m_quit under the lock means a decoder that has just checked its wait predicate
        // cannot sleep through the notify.
        m_quit = true;
    }
    m_signal.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CVideo::Stop() {
    // The thread must be joined before m_state and m_file are released, because DecodeLoop reads
    // both until it returns.
    StopThread();
    if (m_buffer)
        m_buffer->Stop();
    m_buffer.reset();
    m_state.reset();
    m_file.reset();
    m_playing = false;
}

void CVideo::SetVolume(int volume) {
    m_volume = std::clamp(volume, 0, 1000);
    if (m_buffer)
        m_buffer->SetVolume(VolumeToHundredthsDb(m_volume));
}

bool CVideo::Open(std::shared_ptr<CFile> file, const TSurfaceFactory& factory, std::shared_ptr<ISoundDevice> device,
                  int volume, std::string& error) {
    Stop();
    m_error.clear();
    // A non-zero Seek result is a failure. Rewinding makes probing start at the first byte.
    if (!file || !factory || file->Seek(0, 0) != 0) {
        error = "the file cannot be read";
        return true;
    }
    auto state = std::make_unique<SState>();
    uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!ioBuffer) {
        error = "out of memory";
        return true;
    }
    // A write flag of 0 opens the context read-only. The raw CFile pointer is the opaque value,
    // and m_file keeps that object alive once Open succeeds.
    state->io = avio_alloc_context(ioBuffer, kIoBufferSize, 0, file.get(), &ReadPacket, nullptr, &SeekFile);
    if (!state->io) {
        av_free(ioBuffer);
        error = "out of memory";
        return true;
    }
    state->format = avformat_alloc_context();
    if (!state->format) {
        error = "out of memory";
        return true;
    }
    state->format->pb = state->io;
    // Marks pb as supplied by the caller, so the format layer neither opens nor closes it.
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int r = avformat_open_input(&state->format, nullptr, nullptr, nullptr); r < 0) {
        state->format = nullptr; // freed by the failed open
        error = "not a movie the installed decoders can read (" + ErrorText(r) + ")";
        return true;
    }
    if (int r = avformat_find_stream_info(state->format, nullptr); r < 0) {
        error = "the movie's streams cannot be read (" + ErrorText(r) + ")";
        return true;
    }
    const AVCodec* videoCodec = nullptr;
    m_videoStream = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
    if (m_videoStream < 0 || !videoCodec) {
        error = m_videoStream == AVERROR_DECODER_NOT_FOUND ? "no decoder for the movie's video codec"
                                                           : "the file has no video stream";
        m_videoStream = -1;
        return true;
    }
    AVStream* vs = state->format->streams[m_videoStream];
    state->video = avcodec_alloc_context3(videoCodec);
    if (!state->video || avcodec_parameters_to_context(state->video, vs->codecpar) < 0) {
        error = "out of memory";
        return true;
    }
    state->video->thread_count = 0; // as many as the machine has
    if (int r = avcodec_open2(state->video, videoCodec, nullptr); r < 0) {
        error = std::string("the video decoder ") + videoCodec->name + " does not start (" + ErrorText(r) + ")";
        return true;
    }
    m_width = state->video->width;
    m_height = state->video->height;
    if (m_width <= 0 || m_height <= 0 || m_width > kMaxSide || m_height > kMaxSide) {
        error = "the movie's picture size " + std::to_string(m_width) + "x" + std::to_string(m_height) +
                " is not supported";
        return true;
    }
    state->videoTimeBase = av_q2d(vs->time_base);
    // The stream's start time is subtracted so that the first picture lands near 0 ms.
    state->videoStart = vs->start_time == AV_NOPTS_VALUE ? 0 : vs->start_time;
    const AVRational rate = av_guess_frame_rate(state->format, vs, nullptr);
    if (rate.num > 0 && rate.den > 0)
        state->frameStepMs = std::max<int64_t>(1, int64_t(1000.0 * rate.den / rate.num));
    // Same size in and out, so the scaler only converts the pixel format to BGRA.
    state->scaler = sws_getContext(m_width, m_height, state->video->pix_fmt, m_width, m_height, AV_PIX_FMT_BGRA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!state->scaler) {
        error = "the movie's pixel format is not supported";
        return true;
    }

    // The audio track: optional, and a broken one only silences the movie.
    const AVCodec* audioCodec = nullptr;
    // Passing the video stream as the related stream prefers an audio track that belongs with it.
    m_audioStream = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, m_videoStream, &audioCodec, 0);
    if (m_audioStream >= 0 && audioCodec) {
        state->audio = avcodec_alloc_context3(audioCodec);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (!state->audio ||
            avcodec_parameters_to_context(state->audio, state->format->streams[m_audioStream]->codecpar) < 0 ||
            avcodec_open2(state->audio, audioCodec, nullptr) < 0 || state->audio->sample_rate <= 0 ||
            swr_alloc_set_opts2(&state->resampler, &stereo, AV_SAMPLE_FMT_S16, state->audio->sample_rate,
                                &state->audio->ch_layout, state->audio->sample_fmt, state->audio->sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(state->resampler) < 0) {
            avcodec_free_context(&state->audio);
            swr_free(&state->resampler);
            m_audioStream = -1;
        } else {
            m_audioRate = state->audio->sample_rate;
        }
    } else {
        m_audioStream = -1;
    }
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->packet || !state->frame) {
        error = "out of memory";
        return true;
    }

    m_surface = factory();
    // A non-zero Create result is a failure. Filling with opaque black covers the time before the
    // first picture arrives.
    if (!m_surface || m_surface->Create(m_width, m_height, kFormatBgrx, 0)) {
        error = "no surface for the movie";
        return true;
    }
    m_surface->Fill(0xFF000000u);

    m_device = std::move(device);
    m_volume = std::clamp(volume, 0, 1000);
    if (m_device && m_audioStream >= 0) {
        SPcmFormat pcm;
        pcm.channels = 2;
        pcm.rate = m_audioRate;
        pcm.bits = 16;
        // Example: 44100 Hz with 4-byte stereo frames gives a 176400-byte ring.
        m_bufferBytes = pcm.rate * pcm.GetBlockAlign(); // one second, played round and round
        m_buffer = m_device->CreateBuffer(pcm, m_bufferBytes);
        if (m_buffer)
            m_buffer->SetVolume(VolumeToHundredthsDb(m_volume));
    }

    m_state = std::move(state);
    m_file = std::move(file);
    m_pictures.clear();
    m_audio.clear();
    m_endOfFile = false;
    m_quit = false;
    m_playing = true;
    m_started = false;
    m_clock = 0;
    m_shown = 0;
    m_dropped = 0;
    m_shownTime = -1;
    m_audioWritten = 0;
    m_writeOffset = 0;
    m_lastCursor = 0;
    m_playedBytes = 0;
    m_totalWritten = 0;
    m_silence.clear();
    m_audioEndBytes = -1;
    // Every shared field is reset before the thread starts, because DecodeLoop reads them at once.
    m_thread = std::thread([this] { DecodeLoop(); });
    return false;
}

void CVideo::DecodeLoop() {
    SState& s = *m_state;
    // Counted in int16 samples. At 44100 Hz, one second is 88200 samples and the 4000 ms cap is
    // 352800.
    const size_t audioEnough = size_t(m_audioRate) * 2; // one second of stereo samples
    const size_t audioCap = size_t(m_audioRate) * 2 * kAudioQueueMs / 1000;
    bool draining = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // Sleeps while the hard cap of 8 pictures is reached. Otherwise it decodes while fewer
            // than 3 pictures wait or, with an audio track, less than a second of sound waits.
            // Audio can therefore push pictures past 3.
            m_signal.wait(lock, [&] {
                if (m_quit)
                    return true;
                if (m_pictures.size() >= kPictureQueueHard)
                    return false;
                return m_pictures.size() < kPictureQueue || (m_audioStream >= 0 && m_audio.size() < audioEnough);
            });
            if (m_quit)
                return;
        }
        if (!draining) {
            const int r = av_read_frame(s.format, s.packet);
            if (r < 0) {
                // A null packet puts each decoder into flush mode. Later passes only receive the
                // frames still held.
                draining = true; // end of file (or a read error): flush the decoders
                avcodec_send_packet(s.video, nullptr);
                if (s.audio)
                    avcodec_send_packet(s.audio, nullptr);
            } else {
                AVCodecContext* codec = s.packet->stream_index == m_videoStream   ? s.video
                                        : s.packet->stream_index == m_audioStream ? s.audio
                                                                                  : nullptr;
                // Packets of streams other than the chosen video and audio are unreferenced
                // unused.
                if (codec)
                    avcodec_send_packet(codec, s.packet); // a damaged packet is passed over
                av_packet_unref(s.packet);
            }
        }
        bool gotAny = false;
        // Pictures.
        while (avcodec_receive_frame(s.video, s.frame) == 0) {
            gotAny = true;
            const int64_t pts = s.frame->best_effort_timestamp;
            // Example: time base 1/90000, start 0, pts 3003 gives 3003 / 90000 * 1000 = 33.37,
            // rounded to 33 ms.
            const int64_t time = pts == AV_NOPTS_VALUE
                                     ? s.nextPts
                                     : int64_t(std::llround(double(pts - s.videoStart) * s.videoTimeBase * 1000.0));
            s.nextPts = time + s.frameStepMs;
            std::vector<uint8_t> pixels;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Buffers that UpdateFrame has already copied are reused, which avoids a new
                // allocation per picture.
                if (!m_spare.empty()) {
                    pixels = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            pixels.resize(size_t(m_width) * size_t(m_height) * 4);
            uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
            int strides[4] = {m_width * 4, 0, 0, 0};
            // A frame whose size or pixel format differs from what the scaler was built for is
            // left out, and its buffer is freed.
            if (s.frame->width == m_width && s.frame->height == m_height &&
                s.frame->format == int(s.video->pix_fmt)) {
                sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, m_height, planes, strides);
                std::lock_guard<std::mutex> guard(m_lock);
                m_pictures.push_back({time, std::move(pixels)});
            }
            av_frame_unref(s.frame);
        }
        // Sound.
        while (s.audio && avcodec_receive_frame(s.audio, s.frame) == 0) {
            gotAny = true;
            // Upper bound on the output for this input, so the buffer is sized as frames times 2
            // channels.
            const int out = swr_get_out_samples(s.resampler, s.frame->nb_samples);
            if (out > 0) {
                s.resampled.resize(size_t(out) * 2);
                uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(s.resampled.data())};
                const int n = swr_convert(s.resampler, dst, out, const_cast<const uint8_t**>(s.frame->extended_data),
                                          s.frame->nb_samples);
                if (n > 0) {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_audio.insert(m_audio.end(), s.resampled.begin(), s.resampled.begin() + ptrdiff_t(n) * 2);
                    // Drops the oldest samples beyond the cap. This matters when no device drains
                    // m_audio.
                    if (m_audio.size() > audioCap)
                        m_audio.erase(m_audio.begin(), m_audio.begin() + ptrdiff_t(m_audio.size() - audioCap));
                }
            }
            av_frame_unref(s.frame);
        }
        // Wakes UpdateFrame and RefillAudio, which wait for pictures or sound.
        m_signal.notify_all();
        // The end comes only once flushing has begun and a whole pass returned nothing from either
        // decoder.
        if (draining && !gotAny) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_endOfFile = true;
            m_signal.notify_all();
            return;
        }
    }
}

// Example: 88200 bytes played at 44100 Hz with no silence is 22050 frames, that is 500 ms.
int64_t CVideo::AudioClock() const {
    if (m_audioRate <= 0)
        return 0;
    // Silence the buffer played (the decoder was behind) is not movie time.
    int64_t silence = 0;
    // Only the part of each silence range the cursor has already passed is subtracted.
    for (const auto& [from, length] : m_silence)
        silence += std::clamp<int64_t>(m_playedBytes - from, 0, length);
    return (m_playedBytes - silence) / 4 * 1000 / m_audioRate;
}

void CVideo::RefillAudio() {
    if (!m_buffer)
        return;
    const int cursor = m_buffer->GetCurrentPosition();
    // The modulo handles wrap-around. Example with a 176400-byte ring: last cursor 175000, now
    // 1000, gives (1000 - 175000 + 176400) % 176400 = 2400 bytes played.
    m_playedBytes += (cursor - m_lastCursor + m_bufferBytes) % m_bufferBytes;
    m_lastCursor = cursor;
    // The overtaken span was stale bytes, not movie sound, so it is counted as silence and writing
    // restarts at the cursor.
    if (m_totalWritten < m_playedBytes) {
        // The cursor overtook what was written (the engine stalled): write on from the cursor.
        m_silence.emplace_back(m_totalWritten, m_playedBytes - m_totalWritten);
        m_totalWritten = m_playedBytes;
        m_writeOffset = cursor;
    }
    // 250 ms in bytes: 44100 Hz gives 44100.
    const int64_t target = int64_t(m_audioRate) * 4 * kAudioAheadMs / 1000;
    int64_t room = std::min<int64_t>(target - (m_totalWritten - m_playedBytes), m_bufferBytes - 4 * 64);
    // Rounds down to whole 4-byte stereo frames, so a write never splits a frame.
    room &= ~int64_t(3);
    if (room <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_lock);
    // Wait for the decoder to have this much sound (it decodes far faster than it plays; it stops early only when
    // its picture queue is full, and then the buffer gets silence rather than stalling the engine).
    m_signal.wait(lock, [&] {
        // m_audio counts int16 samples, so size * 2 is bytes.
        return m_endOfFile || int64_t(m_audio.size()) * 2 >= room || m_pictures.size() >= kPictureQueueHard;
    });
    // Splits each write at the end of the ring. If Lock fails, the rest is abandoned without
    // advancing the counters.
    auto write = [&](int64_t count, bool silence) {
        while (count > 0) {
            const int piece = int(std::min<int64_t>(count, m_bufferBytes - m_writeOffset));
            uint8_t* dst = m_buffer->Lock(m_writeOffset, piece);
            if (!dst)
                return;
            if (silence) {
                std::memset(dst, 0, size_t(piece));
            } else {
                int16_t* samples = reinterpret_cast<int16_t*>(dst);
                std::copy(m_audio.begin(), m_audio.begin() + piece / 2, samples);
                m_audio.erase(m_audio.begin(), m_audio.begin() + piece / 2);
            }
            m_buffer->Unlock(m_writeOffset, piece);
            m_writeOffset = (m_writeOffset + piece) % m_bufferBytes;
            m_totalWritten += piece;
            count -= piece;
        }
    };
    const int64_t sound = std::min<int64_t>(room, int64_t(m_audio.size()) * 2);
    write(sound, false);
    // Bytes divided by 4 gives stereo frames.
    m_audioWritten += sound / 4;
    // Past the end of the sound, or while the decoder is behind, the buffer gets silence so that nothing old is
    // played again.
    if (room > sound) {
        // Silence after the real end is not logged in m_silence, so the audio clock keeps running
        // and the last picture's time can elapse.
        if (m_endOfFile && m_audio.empty()) {
            if (m_audioEndBytes < 0)
                m_audioEndBytes = m_totalWritten;
        } else {
            m_silence.emplace_back(m_totalWritten, room - sound);
        }
        write(room - sound, true);
    }
}

void CVideo::Finish() {
    m_playing = false;
    StopThread();
    if (m_buffer)
        m_buffer->Stop();
    m_buffer.reset();
    // The callback is called through a copy, so it may reset or replace m_finish while it runs.
    if (TFinishCallback finish = m_finish)
        finish();
}

bool CVideo::UpdateFrame(uint32_t now) {
    if (!m_playing)
        return false;
    if (!m_started) {
        m_started = true;
        m_start = now;
        // The first update fills the buffer before Play, so playback starts on sound. A non-zero
        // Play result means the device refused.
        RefillAudio();
        if (m_buffer && m_buffer->Play(true))
            m_buffer.reset(); // the device refused: play on without sound, on the engine clock
    }
    RefillAudio();
    const bool audioMaster = m_buffer != nullptr;
    // With a buffer, the clock is the audio played. Otherwise it is the engine time since the
    // first update.
    m_clock = audioMaster ? AudioClock() : int64_t(now - m_start);

    bool changed = false;
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        std::vector<uint8_t> latest;
        int64_t latestTime = -1;
        for (;;) {
            // The decoder is waited for until the picture due now is known (it decodes far ahead of real time),
            // so that the same clock readings show the same pictures in every run.
            m_signal.wait(lock, [&] {
                return m_endOfFile || m_pictures.size() >= kPictureQueue ||
                       (!m_pictures.empty() && m_pictures.back().time > m_clock);
            });
            bool popped = false;
            // Pops every due picture and keeps only the newest. The earlier ones count as dropped
            // and their buffers go back to m_spare.
            while (!m_pictures.empty() && m_pictures.front().time <= m_clock) {
                if (latestTime >= 0) {
                    ++m_dropped;
                    m_spare.push_back(std::move(latest));
                }
                latest = std::move(m_pictures.front().pixels);
                latestTime = m_pictures.front().time;
                m_pictures.pop_front();
                popped = true;
            }
            if (popped)
                m_signal.notify_all();
            // A picture still queued has a time after the clock, so the one due now is settled.
            // Otherwise it waits again unless the file ended.
            if (m_endOfFile || !m_pictures.empty())
                break;
        }
        if (latestTime >= 0) {
            m_surface->Lock();
            // Copied row by row through GetRow, so the surface's own row layout is respected. Rows
            // with no pointer are skipped.
            for (int y = 0; y < m_height; ++y) {
                uint8_t* row = m_surface->GetRow(y);
                if (row)
                    std::memcpy(row, latest.data() + size_t(y) * size_t(m_width) * 4, size_t(m_width) * 4);
            }
            m_spare.push_back(std::move(latest));
            m_shownTime = latestTime;
            ++m_shown;
            changed = true;
        }
        // Sound is done with no buffer, once the cursor has passed the last written sound, or when
        // the file ended without any audio ever written.
        const bool soundDone = !m_buffer || (m_audioEndBytes >= 0 && m_playedBytes >= m_audioEndBytes) ||
                               (m_endOfFile && m_audio.empty() && m_audioWritten == 0);
        // The last picture keeps its time on screen before the movie ends.
        ended = m_endOfFile && m_pictures.empty() && soundDone && m_clock >= m_shownTime + m_state->frameStepMs;
    }
    if (ended)
        Finish();
    return changed;
}

} // namespace orvinta
