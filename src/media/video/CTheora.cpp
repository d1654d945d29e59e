/*
 * Plays an Ogg Theora video into a surface, with the decoding done on a worker thread. Open finds
 * the Theora stream, reads its three headers, may open a sibling "_m" file as a second CTheora
 * whose luma becomes alpha, and then starts DecodeLoop. The thread and UpdateFrame share counters
 * guarded by m_lock. The engine raises m_wanted, the thread decodes until m_decoded reaches it and
 * marks m_readyFrame, and UpdateFrame converts that picture to BGRA once its time has come. When
 * the engine falls behind, m_wanted jumps ahead and the thread passes over packets up to the next
 * key frame. The mask video never runs UpdateFrame itself: the main video sets its m_wanted and
 * reads its picture.
 */
#include "media/video/CTheora.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include "fs/CFile.h"
#include "render/ISurface.h"

namespace orvinta {

namespace {

// Bytes asked of the file per read into the Ogg sync buffer.
constexpr size_t kReadPiece = 64 * 1024;
// How much of a file is searched for the Theora headers before it is taken for another format.
constexpr int64_t kHeaderSearchLimit = 4 * 1024 * 1024;
// Largest picture width or height Open accepts.
constexpr int kMaxSide = 8192;

// Full-range Y'CbCr -> RGB in 16.16 fixed point.
constexpr int32_t kCrToR = 91881;  // 1.402
constexpr int32_t kCbToG = 22544;  // 0.344
constexpr int32_t kCrToG = 46793;  // 0.714
constexpr int32_t kCbToB = 116130; // 1.772

inline uint8_t Clamp255(int32_t v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

// All libogg and libtheora state of one open file. The destructor frees the decoder, setup and
// stream only when they were made; the stream is cleared only if a Theora page was adopted.
struct CTheora::SDecoder {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    bool streamReady = false;
    int serial = 0;
    th_info info{};
    th_comment comment{};
    th_setup_info* setup = nullptr;
    th_dec_ctx* context = nullptr;
    // The planes stay valid only until the next decoded packet, so the thread must not decode
    // while UpdateFrame converts them.
    th_ycbcr_buffer picture{}; // planes of the last decoded frame (owned by the decoder)
    bool havePicture = false;
    // Lets DecodeLoop tell a loop pass that produced frames from one that produced none, so a file
    // without frames does not restart forever.
    int64_t framesSinceStart = 0; // frames consumed since the file was last (re)started
    bool maskOnly = false;        // a mask partner: no surface, only its luma is read

    SDecoder() {
        ogg_sync_init(&sync);
        th_info_init(&info);
        th_comment_init(&comment);
    }
    ~SDecoder() {
        if (context)
            th_decode_free(context);
        if (setup)
            th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&info);
        if (streamReady)
            ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    SDecoder(const SDecoder&) = delete;
    SDecoder& operator=(const SDecoder&) = delete;
};

CTheora::CTheora() = default;

CTheora::~CTheora() {
    Close();
}

// m_quit is set under the lock before notifying, so a thread waiting in DecodeLoop sees it in its
// wait predicate and returns before the join.
void CTheora::StopThread() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
    }
    m_signal.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// The mask's thread is stopped first. m_dec is kept, so sizes and the last picture stay available
// after the thread has ended.
void CTheora::Close() {
    if (m_maskVideo)
        m_maskVideo->Close();
    StopThread();
    m_file.reset();
}

bool CTheora::IsPlaying() const {
    return m_dec && !m_finished;
}

void CTheora::SetDelayMargin(int ms) {
    m_delayMargin = ms;
    if (m_maskVideo)
        m_maskVideo->SetDelayMargin(ms);
}

// The lock is taken because the decoder thread increments the count.
int64_t CTheora::GetDroppedFrames() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dropped;
}

// False at the end of the file (0 bytes read) or when libogg gives no buffer. Callers use this to
// tell "need more data" from "end".
bool CTheora::FeedMore() {
    char* buffer = ogg_sync_buffer(&m_dec->sync, long(kReadPiece));
    if (!buffer)
        return false;
    const size_t n = m_file->Read(buffer, kReadPiece);
    ogg_sync_wrote(&m_dec->sync, long(n));
    return n > 0;
}

// Pulls packets of the chosen serial only. Pages of other streams in the file are read and
// dropped. False when the sync buffer has no further page, and the caller then feeds more data.
bool CTheora::NextPacket(void* out) {
    ogg_packet* packet = static_cast<ogg_packet*>(out);
    for (;;) {
        const int r = ogg_stream_packetout(&m_dec->stream, packet);
        if (r == 1)
            return true;
        if (r < 0)
            continue; // a gap in the stream: take what follows
        ogg_page page;
        bool added = false;
        while (!added && ogg_sync_pageout(&m_dec->sync, &page) == 1) {
            if (ogg_page_serialno(&page) == m_dec->serial) {
                ogg_stream_pagein(&m_dec->stream, &page);
                added = true;
            }
        }
        if (!added)
            return false;
    }
}

// Returns true on failure. Close runs first because a running decoder thread still uses m_dec and
// m_file.
bool CTheora::Open(const TSurfaceFactory& factory, std::shared_ptr<CFile> file, bool loop) {
    Close();
    m_dec.reset();
    m_error.clear();
    if (!file || file->Seek(0, 0) != 0)
        return true;
    // An empty factory marks a mask partner, which decodes without a surface.
    const bool maskOnly = !factory;
    auto dec = std::make_unique<SDecoder>();
    dec->maskOnly = maskOnly;
    m_dec = std::move(dec);
    m_file = file;

    // Find the first Theora stream among the beginning-of-stream pages and decode its three headers.
    int headers = 0;
    int64_t searched = 0;
    ogg_packet packet;
    // Up to 4 MiB are read in 64 KiB pieces. A beginning-of-stream page becomes the stream only if
    // its first packet is accepted as a Theora header. Later pages of that serial feed it until
    // the three headers are in.
    while (headers < 3) {
        if (m_dec->streamReady) {
            const int r = ogg_stream_packetout(&m_dec->stream, &packet);
            if (r == 1) {
                const int h = th_decode_headerin(&m_dec->info, &m_dec->comment, &m_dec->setup, &packet);
                if (h <= 0)
                    break; // a broken header, or data before the headers were complete
                ++headers;
                continue;
            }
        }
        ogg_page page;
        if (ogg_sync_pageout(&m_dec->sync, &page) == 1) {
            if (ogg_page_bos(&page) && !m_dec->streamReady) {
                ogg_stream_state probe;
                ogg_stream_init(&probe, ogg_page_serialno(&page));
                ogg_stream_pagein(&probe, &page);
                ogg_packet first;
                if (ogg_stream_packetout(&probe, &first) == 1 &&
                    th_decode_headerin(&m_dec->info, &m_dec->comment, &m_dec->setup, &first) > 0) {
                    // The probe's state is taken over by value, so it is not cleared here;
                    // ~SDecoder clears it through streamReady.
                    m_dec->stream = probe;
                    m_dec->streamReady = true;
                    m_dec->serial = ogg_page_serialno(&page);
                    headers = 1;
                } else {
                    ogg_stream_clear(&probe);
                }
            } else if (m_dec->streamReady && ogg_page_serialno(&page) == m_dec->serial) {
                ogg_stream_pagein(&m_dec->stream, &page);
            }
            continue;
        }
        if (searched >= kHeaderSearchLimit || !FeedMore())
            break;
        searched += int64_t(kReadPiece);
    }
    const th_info& info = m_dec->info;
    // Rejects missing headers, empty or oversized pictures, a zero frame rate, and a visible
    // picture that reaches outside the coded frame, because ConvertFrame reads the planes at pic_x
    // and pic_y without further checks.
    if (headers < 3 || info.pic_width == 0 || info.pic_height == 0 || info.pic_width > uint32_t(kMaxSide) ||
        info.pic_height > uint32_t(kMaxSide) || info.fps_numerator == 0 || info.fps_denominator == 0 ||
        info.pic_x + info.pic_width > info.frame_width || info.pic_y + info.pic_height > info.frame_height) {
        m_dec.reset();
        m_file.reset();
        return true;
    }
    m_dec->context = th_decode_alloc(&info, m_dec->setup);
    if (!m_dec->context) {
        m_dec.reset();
        m_file.reset();
        return true;
    }
    m_width = int(info.pic_width);
    m_height = int(info.pic_height);
    // Example: 30000/1001 gives 29.97 fps, 33.37 ms per frame, and a skip limit of 30 frames
    // (about one second).
    m_frameRate = double(info.fps_numerator) / double(info.fps_denominator);
    m_frameDuration = 1000.0 / m_frameRate;
    m_skipLimit = std::max(1, int(std::ceil(m_frameRate)));
    m_loop = loop;

    // The mask file's name is the path with "_m" before the last extension, e.g. "intro.ogv" to
    // "intro_m.ogv". A dot that comes before the last slash is a directory name, not an extension,
    // so no mask is tried. The mask is kept only if it opens and matches the size exactly.
    if (!maskOnly && m_opener) {
        const std::string& path = m_file->GetPath();
        const size_t dot = path.find_last_of('.');
        const size_t slash = path.find_last_of("\\/");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            const std::string maskPath = path.substr(0, dot) + "_m." + path.substr(dot + 1);
            if (std::shared_ptr<CFile> maskFile = m_opener(maskPath)) {
                auto mask = std::make_unique<CTheora>();
                if (!mask->Open(TSurfaceFactory(), maskFile, loop) && mask->GetWidth() == m_width &&
                    mask->GetHeight() == m_height)
                    m_maskVideo = std::move(mask);
            }
        }
    }
    if (!maskOnly) {
        m_surface = factory();
        if (!m_surface || m_surface->Create(m_width, m_height, m_maskVideo ? kFormatBgra : kFormatBgrx, 0)) {
            m_maskVideo.reset();
            m_dec.reset();
            m_file.reset();
            m_surface.reset();
            return true;
        }
        // The surface starts with 0 when a mask gives alpha and with 0xFF000000 otherwise.
        m_surface->Fill(m_maskVideo ? 0x00000000u : 0xFF000000u);
    }

    // m_decoded -1 against m_wanted 0 lets the thread decode exactly one packet, frame 0, before
    // the first UpdateFrame.
    m_decoded = -1;
    m_wanted = 0;
    m_readyFrame = -1;
    m_dropped = 0;
    m_stopped = false;
    m_quit = false;
    m_skipping = false;
    m_started = false;
    m_finished = false;
    m_shownFrame = -1;
    m_thread = std::thread([this] { DecodeLoop(); });
    return false;
}

void CTheora::DecodeLoop() {
    ogg_packet packet;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_quit)
                return;
        }
        // A packet is taken before the wait below, so the thread holds the next packet while it
        // waits.
        if (!NextPacket(&packet)) {
            if (FeedMore())
                continue;
            // The end of the file: a looping video starts again, unless a whole pass gave no frame.
            if (m_loop && m_dec->framesSinceStart > 0 && m_file->Seek(0, 0) == 0) {
                ogg_sync_reset(&m_dec->sync);
                ogg_stream_reset(&m_dec->stream);
                m_dec->framesSinceStart = 0;
                continue;
            }
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopped = true;
            m_signal.notify_all();
            return;
        }
        if (th_packet_isheader(&packet))
            continue; // the headers again after looping back
        bool decode = true;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // The thread decodes only while it is behind m_wanted. UpdateFrame moves m_wanted only
            // when no frame is waiting to be shown, so a ready picture's planes are never
            // overwritten before ConvertFrame reads them.
            m_signal.wait(lock, [this] { return m_quit || m_decoded < m_wanted; });
            if (m_quit)
                return;
            // After a jump ahead, frames up to the next key frame are passed over: they would only decode
            // against pictures that were never decoded.
            const bool key = th_packet_iskeyframe(&packet) > 0;
            if (m_skipping && !key)
                decode = false;
            else
                m_skipping = false;
        }
        bool pictured = false;
        if (decode) {
            ogg_int64_t granule = 0;
            const int r = th_decode_packetin(m_dec->context, &packet, &granule);
            // TH_DUPFRAME repeats the previous picture, so it still counts as a shown frame.
            if (r == 0 || r == TH_DUPFRAME)
                pictured = th_decode_ycbcr_out(m_dec->context, m_dec->picture) == 0;
        }
        // Every packet counts as one frame, decoded or passed over, so m_decoded stays in step
        // with time.
        ++m_dec->framesSinceStart;
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_decoded;
        if (pictured) {
            m_dec->havePicture = true;
            // m_readyFrame holds the frame number whose picture waits in m_dec->picture.
            m_readyFrame = m_decoded;
        } else {
            ++m_dropped;
            if (decode)
                m_skipping = true; // a packet that does not decode: wait for the next key frame
        }
        m_signal.notify_all();
    }
}

// Returns once the wanted frame is in, or once the thread has stopped and nothing more will come.
void CTheora::WaitDecoded(std::unique_lock<std::mutex>& lock) {
    m_signal.wait(lock, [this] { return m_decoded >= m_wanted || m_stopped; });
}

// Writes 4 bytes per pixel in the order B, G, R, A. Adding 32768 before the shift rounds to
// nearest. Example: Y 128 with Cb and Cr 128 gives 128 in every channel. With chromaShift 1, pixel
// 5 uses chroma sample 2. Without alpha, the fourth byte is 255.
void CTheora::ConvertRowScalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                               uint8_t* bgra, int width, int chromaShift) {
    for (int x = 0; x < width; ++x) {
        const int32_t luma = int32_t(y[x]) << 16;
        const int32_t u = int32_t(cb[x >> chromaShift]) - 128;
        const int32_t v = int32_t(cr[x >> chromaShift]) - 128;
        bgra[4 * x + 0] = Clamp255((luma + kCbToB * u + 32768) >> 16);
        bgra[4 * x + 1] = Clamp255((luma - kCbToG * u - kCrToG * v + 32768) >> 16);
        bgra[4 * x + 2] = Clamp255((luma + kCrToR * v + 32768) >> 16);
        bgra[4 * x + 3] = alpha ? alpha[x] : 255;
    }
}

namespace {

// Eight pixels per step in 32-bit lanes: the same integer equations as the scalar code, so the same bytes.
#define ORVINTA_AVX2 __attribute__((target("avx2"), always_inline)) inline

ORVINTA_AVX2 __m256i ClampChannel(__m256i sum) {
    const __m256i shifted = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
    return _mm256_min_epi32(_mm256_max_epi32(shifted, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// Loads 8 bytes and zero-extends each into one 32-bit lane.
ORVINTA_AVX2 __m256i Widen8(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

ORVINTA_AVX2 void ConvertEight(const uint8_t* y, __m256i u, __m256i v, const uint8_t* alpha, uint8_t* bgra) {
    const __m256i luma = _mm256_slli_epi32(Widen8(y), 16);
    const __m256i b = ClampChannel(_mm256_add_epi32(luma, _mm256_mullo_epi32(_mm256_set1_epi32(kCbToB), u)));
    const __m256i g = ClampChannel(_mm256_sub_epi32(_mm256_sub_epi32(luma, _mm256_mullo_epi32(_mm256_set1_epi32(kCbToG), u)),
                                                    _mm256_mullo_epi32(_mm256_set1_epi32(kCrToG), v)));
    const __m256i r = ClampChannel(_mm256_add_epi32(luma, _mm256_mullo_epi32(_mm256_set1_epi32(kCrToR), v)));
    // Alpha goes into the top byte and the channels are ORed into one 32-bit value per pixel.
    // Stored little-endian, that gives the same B, G, R, A byte order as the scalar code.
    const __m256i a = alpha ? _mm256_slli_epi32(Widen8(alpha), 24) : _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i pixel =
        _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)), _mm256_or_si256(_mm256_slli_epi32(r, 16), a));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra), pixel);
}

// Returns how many pixels it converted; the caller finishes the rest. With halved chroma, 8 chroma
// samples cover 16 pixels. The permutes repeat each sample for two neighbouring lanes. Example:
// width 100 converts 96 here and leaves 4.
__attribute__((target("avx2"))) int ConvertRowAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                                   const uint8_t* alpha, uint8_t* bgra, int width, int chromaShift) {
    const __m256i c128 = _mm256_set1_epi32(128);
    int x = 0;
    if (chromaShift == 1) {
        const __m256i lowPairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
        const __m256i highPairs = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
        for (; x + 16 <= width; x += 16) {
            const __m256i u = _mm256_sub_epi32(Widen8(cb + x / 2), c128);
            const __m256i v = _mm256_sub_epi32(Widen8(cr + x / 2), c128);
            ConvertEight(y + x, _mm256_permutevar8x32_epi32(u, lowPairs), _mm256_permutevar8x32_epi32(v, lowPairs),
                         alpha ? alpha + x : nullptr, bgra + 4 * x);
            ConvertEight(y + x + 8, _mm256_permutevar8x32_epi32(u, highPairs),
                         _mm256_permutevar8x32_epi32(v, highPairs), alpha ? alpha + x + 8 : nullptr,
                         bgra + 4 * (x + 8));
        }
    } else {
        for (; x + 8 <= width; x += 8)
            ConvertEight(y + x, _mm256_sub_epi32(Widen8(cb + x), c128), _mm256_sub_epi32(Widen8(cr + x), c128),
                         alpha ? alpha + x : nullptr, bgra + 4 * x);
    }
    return x;
}

#undef ORVINTA_AVX2

// Tested once at start-up through the compiler's CPU feature check.
const bool s_haveAvx2 = __builtin_cpu_supports("avx2");

} // namespace

// Without AVX2, done stays 0 and the scalar code converts the whole row.
void CTheora::ConvertRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                         uint8_t* bgra, int width, int chromaShift) {
    int done = 0;
    if (s_haveAvx2)
        done = ConvertRowAvx2(y, cb, cr, alpha, bgra, width, chromaShift);
    // The rest of the row (from an even pixel, so the chroma index stays aligned).
    ConvertRowScalar(y + done, cb + (done >> chromaShift), cr + (done >> chromaShift), alpha ? alpha + done : nullptr,
                     bgra + 4 * done, width - done, chromaShift);
}

// hs and vs are the horizontal and vertical chroma shifts: 4:2:0 halves both, 4:2:2 only the
// width, and 4:4:4 neither. The alpha row comes from the mask's luma plane at the mask's own
// picture offset. A missing surface row ends the conversion.
void CTheora::ConvertFrame() {
    const th_info& info = m_dec->info;
    const th_ycbcr_buffer& p = m_dec->picture;
    const int hs = (info.pixel_fmt == TH_PF_444) ? 0 : 1;
    const int vs = (info.pixel_fmt == TH_PF_420) ? 1 : 0;
    const th_ycbcr_buffer* maskPicture =
        (m_maskVideo && m_maskVideo->m_dec && m_maskVideo->m_dec->havePicture) ? &m_maskVideo->m_dec->picture
                                                                               : nullptr;
    const int px = int(info.pic_x);
    const int py = int(info.pic_y);
    std::vector<uint8_t> oddRow; // chroma for a picture that starts at an odd column
    m_surface->Lock();
    for (int row = 0; row < m_height; ++row) {
        const int fy = py + row;
        const uint8_t* yRow = p[0].data + ptrdiff_t(fy) * p[0].stride + px;
        const uint8_t* cbRow = p[1].data + ptrdiff_t(fy >> vs) * p[1].stride;
        const uint8_t* crRow = p[2].data + ptrdiff_t(fy >> vs) * p[2].stride;
        const uint8_t* aRow = nullptr;
        if (maskPicture) {
            const th_info& mi = m_maskVideo->m_dec->info;
            aRow = (*maskPicture)[0].data + ptrdiff_t(int(mi.pic_y) + row) * (*maskPicture)[0].stride +
                   int(mi.pic_x);
        }
        uint8_t* out = m_surface->GetRow(row);
        if (!out)
            break;
        // Example: with pic_x 3, pixel 1 is frame column 4 and needs chroma sample 2. Offsetting
        // the row by 3 >> 1 = 1 and then indexing 1 >> 1 would read sample 1. The row's chroma is
        // therefore copied out at full width, with Cr starting at width + 2, and converted with
        // shift 0.
        if (hs && (px & 1)) {
            // Shift the chroma by half a sample pair so that index x >> 1 lines up with pixel x.
            oddRow.resize(size_t(2 * (m_width + 2)));
            for (int x = 0; x < m_width; ++x) {
                oddRow[size_t(x)] = cbRow[(px + x) >> 1];
                oddRow[size_t(m_width + 2 + x)] = crRow[(px + x) >> 1];
            }
            ConvertRowScalar(yRow, oddRow.data(), oddRow.data() + m_width + 2, aRow, out, m_width, 0);
            continue;
        }
        ConvertRow(yRow, cbRow + (px >> hs), crRow + (px >> hs), aRow, out, m_width, hs);
    }
}

// Blocks until the wanted frame (and the mask's) is decoded or the thread has stopped. Returns
// true only when a new picture was converted. Mask partners and finished videos return false at
// once.
bool CTheora::UpdateFrame(uint32_t now) {
    if (!m_dec || m_finished || m_dec->maskOnly)
        return false;
    if (!m_started) {
        m_started = true;
        m_start = now;
    }
    // Example: 100 ms after the start at 33.37 ms per frame, frame 2 is due.
    const int64_t due = int64_t(double(now - m_start) / m_frameDuration);
    bool changed = false;
    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        WaitDecoded(lock);
        std::unique_lock<std::mutex> maskLock;
        if (m_maskVideo) {
            maskLock = std::unique_lock<std::mutex>(m_maskVideo->m_lock);
            m_maskVideo->WaitDecoded(maskLock);
        }
        // A decoded picture goes on screen once its time has come; until then the decoder waits with it.
        if (m_readyFrame >= 0 && m_readyFrame <= due && m_decoded >= m_wanted) {
            ConvertFrame();
            m_shownFrame = m_readyFrame;
            m_readyFrame = -1;
            changed = true;
        }
        // Only once no frame is waiting does the thread get the next one to decode, so it stays at
        // most one frame ahead.
        if (m_readyFrame < 0) {
            if (m_stopped) {
                // Nothing more comes: the last frame keeps its time on screen, then the video ends.
                finished = due > m_decoded;
            } else {
                const int64_t behind = due - m_decoded;
                if (behind >= 0) {
                    const int64_t before = m_wanted;
                    m_wanted = before + 1;
                    // A negative margin turns skipping off. Example: margin 50 ms, due 10, decoded
                    // 4: 6 frames is 200 ms, more than 50, so m_wanted goes from 4 to 4 + 1 + 6 =
                    // 11, and both decoders skip to a key frame.
                    if (behind > 0 && m_delayMargin >= 0 && double(behind) * m_frameDuration > m_delayMargin) {
                        m_wanted = before + 1 + std::min<int64_t>(m_skipLimit, behind);
                        m_skipping = true;
                        if (m_maskVideo)
                            m_maskVideo->m_skipping = true;
                    }
                    if (m_maskVideo) {
                        m_maskVideo->m_wanted = m_wanted;
                        m_maskVideo->m_signal.notify_all();
                    }
                    m_signal.notify_all();
                }
            }
        }
    }
    // Close and the callback run outside the lock, because Close joins the decoder thread, which
    // needs m_lock to finish.
    if (finished) {
        m_finished = true;
        Close();
        if (TFinishCallback finish = m_finish)
            finish();
    }
    return changed;
}

} // namespace orvinta
