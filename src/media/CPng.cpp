/*
 * Wraps libpng for decoding, encoding and comment reading. Load checks the start of the file,
 * points an SPngSource at the open file or an in-memory copy, and DecodeInto picks transformations
 * so each row lands straight in the surface. Both EncodePng overloads and SavePng feed a
 * WriteFunction through SPngSink and EncodeInto. A libpng error from any callback longjmps to the
 * setjmp at the top of DecodeInto or EncodeInto, which then return true. ReadTextChunks walks
 * chunk headers by hand, without libpng.
 */
#include "media/CPng.h"

#include "fs/FileHelpers.h"
#include "render/CSurface.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace orvinta {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Where libpng reads from: the open file, or a copy of it held in memory.
// Ancillary chunks that libpng would buffer whole and that decoding does not use.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0bKGD";

struct SPngSource {
    CFile* file = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// libpng errors jump back to the setjmp in DecodeInto/EncodeInto. The callbacks below finish every C++ call
// before raising an error, so no frame with live objects is ever jumped over.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
    // Must not return: png_longjmp jumps to the setjmp armed through png_jmpbuf, so the decode or
    // encode reports failure.
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

void OnPngRead(png_structp png, png_bytep out, size_t n) {
    auto* source = static_cast<SPngSource*>(png_get_io_ptr(png));
    size_t got = 0;
    if (source->file) {
        got = source->file->Read(out, n);
    } else {
        // Clipped to what remains, so position never passes size; e.g. 100 bytes asked at 950 of
        // 1000 give 50.
        got = std::min(n, source->size - source->position);
        std::memcpy(out, source->data + source->position, got);
        source->position += got;
    }
    // Any short read, from the file or the memory copy, becomes a libpng error, so cut data fail
    // the load.
    if (got != n)
        png_error(png, "short read");
}

struct SPngSink {
    const CPng::WriteFunction* writer = nullptr;
};

void OnPngWrite(png_structp png, png_bytep data, size_t n) {
    auto* sink = static_cast<SPngSink*>(png_get_io_ptr(png));
    // A writer returning false aborts the whole encode through the error path.
    if (!(*sink->writer)(data, n))
        png_error(png, "write refused");
}
void OnPngFlush(png_structp) {}

bool FitsSurfaceLimits(png_uint_32 width, png_uint_32 height, int bytesPerPixel) {
    // The product is taken in 64 bits so large sides cannot wrap; e.g. 1000 x 500 at 4 bytes gives
    // 2000000, compared with kMaxBytes.
    return width > 0 && height > 0 && width <= static_cast<png_uint_32>(CSurface::kMaxDimension) &&
           height <= static_cast<png_uint_32>(CSurface::kMaxDimension) &&
           int64_t{width} * height * bytesPerPixel <= CSurface::kMaxBytes;
}

// Reads the header, picks the surface format and the libpng transformations, and decodes every row straight
// into the surface. Only trivially destructible objects live here, so libpng's longjmp is safe. True on failure.
bool DecodeInto(png_structp png, png_infop info, ISurface& surface) {
    // A longjmp from any libpng call below returns here nonzero.
    if (setjmp(png_jmpbuf(png)))
        return true;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);

    int format = 0;
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        format = kFormatGrey8;
        break;
    case PNG_COLOR_TYPE_RGB:
        // The filler adds 0xFF after each RGB triple so every pixel fills the 4 bytes of a Bgrx
        // surface.
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        format = kFormatBgrx;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            // Palette transparency becomes an alpha byte per pixel, so the surface needs Bgra.
            png_set_tRNS_to_alpha(png);
            format = kFormatBgra;
        } else {
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            format = kFormatBgrx;
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        format = kFormatBgra;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        format = kFormatBgra;
        break;
    default:
        return true;
    }
    if (depth == 16)
        png_set_strip_16(png);
    // libpng gives R,G,B order; the swap matches the B,G,R byte order of the Bgrx and Bgra
    // formats.
    if (format != kFormatGrey8)
        png_set_bgr(png);
    // 7 for an Adam7 interlaced image, 1 otherwise; every pass reads all rows again and libpng
    // writes only that pass's pixels, so surface rows keep what earlier passes wrote.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int bytesPerPixel = BytesPerPixelOf(format);
    // The row libpng writes must equal the surface row: e.g. 8-bit RGB of width 100 gives 3 bytes
    // plus 1 filler each, 400 bytes, matching 100 x 4; anything else is refused.
    if (!FitsSurfaceLimits(width, height, bytesPerPixel) ||
        png_get_rowbytes(png, info) != size_t{width} * bytesPerPixel)
        return true;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Create returns true on failure, and a surface that comes back with other sides is refused
    // too.
    if (surface.Create(w, h, format, 0) || surface.GetWidth() != w || surface.GetHeight() != h)
        return true;
    surface.Lock();
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y)
            png_read_row(png, surface.GetRow(y), nullptr);
    }
    // Reads the chunks after the image data up to IEND, so a file cut after the pixels still fails
    // through the short-read error.
    png_read_end(png, nullptr);
    return false;
}

bool EncodeInto(png_structp png, png_infop info, const ISurface& surface, const CPng::Comments& comments) {
    if (setjmp(png_jmpbuf(png)))
        return true;
    const int format = surface.GetFormat();
    const int colourType = format == kFormatGrey8  ? PNG_COLOR_TYPE_GRAY
                           : format == kFormatBgrx ? PNG_COLOR_TYPE_RGB
                                                   : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.GetWidth()), static_cast<png_uint_32>(surface.GetHeight()),
                 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // Only the first 4 bytes are the chunk name; the fifth is the literal's terminator.
    static const png_byte kText[5] = "tEXt";
    for (const auto& entry : comments) {
        const std::string& keyword = entry.first;
        const std::string& text = entry.second;
        // 79 bytes is the PNG keyword limit; the text limit keeps keyword, separator and text
        // together at or below 0x7FFFFFFF.
        if (keyword.empty() || keyword.size() > 79 || keyword.find('\0') != std::string::npos ||
            text.size() > 0x7FFFFFFFu - 80)
            continue;
        png_write_chunk_start(png, kText, static_cast<png_uint_32>(keyword.size() + 1 + text.size()));
        // The extra byte is the zero std::string keeps after its characters, serving as the
        // keyword/text separator.
        png_write_chunk_data(png, reinterpret_cast<png_const_bytep>(keyword.data()), keyword.size() + 1);
        png_write_chunk_data(png, reinterpret_cast<png_const_bytep>(text.data()), text.size());
        png_write_chunk_end(png);
    }
    // Set after the header and text chunks and before any row; surface B,G,R is turned back into
    // PNG's R,G,B.
    if (format != kFormatGrey8)
        png_set_bgr(png);
    if (format == kFormatBgrx)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < surface.GetHeight(); ++y)
        png_write_row(png, surface.GetRow(y));
    png_write_end(png, nullptr);
    return false;
}

} // namespace

void CPng::GetExtensions(std::vector<std::string>& extensions) const {
    extensions = {"png", "PNG"};
}

bool CPng::Load(ISurface& surface, CFile& file) {
    // The PNG may start mid-file. The 16 bytes read here are the 8-byte signature (only its first
    // 4 compared), the first chunk's length and its type, which must be IHDR; the seek back lets
    // libpng start at the signature.
    const int64_t start = file.Tell();
    uint8_t head[16];
    if (start < 0 || file.Read(head, sizeof head) != sizeof head || std::memcmp(head, kSignature, 4) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0 || file.Seek(start, 0) != 0)
        return true;

    SPngSource source;
    std::vector<uint8_t> whole;
    if (m_readWholeFile) {
        const int64_t size = file.Size();
        if (size < start || static_cast<uint64_t>(size - start) > static_cast<uint64_t>(CSurface::kMaxBytes))
            return true;
        // Bounded by kMaxBytes above, so a forged size cannot ask for more memory.
        whole.resize(static_cast<size_t>(size - start));
        if (file.Read(whole.data(), whole.size()) != whole.size())
            return true;
        source.data = whole.data();
        source.size = whole.size();
    } else {
        source.file = &file;
    }

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png)
        return true;
    png_infop info = png_create_info_struct(png);
    bool failed = true;
    if (info) {
        png_set_read_fn(png, &source, OnPngRead);
        png_set_user_limits(png, CSurface::kMaxDimension, CSurface::kMaxDimension);
        // libpng allocates (and clears) the whole stated length of a text, profile or similar chunk before reading
        // it, so a forged length in a tiny file would cost gigabytes and seconds. The pixels need none of them
        // (text is read by ReadTextChunks): they are skipped piecewise instead, and a short file ends the skip.
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                    static_cast<int>(sizeof kSkippedChunks / 5));
        failed = DecodeInto(png, info, surface);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!failed)
        surface.ExtendEdges();
    return failed;
}

bool CPng::ReadTextChunks(CFile& file, Comments& comments) {
    uint8_t signature[8];
    if (file.Read(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0)
        return true;
    for (;;) {
        uint8_t header[8];
        if (file.Read(header, 8) != 8)
            return true;
        // Chunk lengths are big-endian; e.g. bytes 00 00 01 0D give 269.
        const uint32_t length =
            (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) | (uint32_t{header[2]} << 8) | header[3];
        if (length > 0x7FFFFFFFu)
            return true;
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return false;
        if (std::memcmp(header + 4, "tEXt", 4) == 0) {
            // The length is checked against what is left of the file before anything is allocated.
            const int64_t size = file.Size(), position = file.Tell();
            if (size < 0 || position < 0 || int64_t{length} > size - position)
                return true;
            std::string data(length, '\0');
            if (file.Read(data.data(), length) != length)
                return true;
            const size_t zero = data.find('\0');
            // Without a zero separator the whole chunk is the keyword and the text is empty.
            if (zero == std::string::npos)
                comments[data] = std::string();
            else
                comments[data.substr(0, zero)] = data.substr(zero + 1);
            uint8_t crc[4];
            if (file.Read(crc, 4) != 4)
                return true;
        } else if (file.Seek(int64_t{length} + 4, 1) != 0) {
            return true;
        }
    }
}

bool CPng::EncodePng(const ISurface& surface, const WriteFunction& writer, const Comments& comments) {
    const int format = surface.GetFormat();
    // Refused before libpng is set up, so EncodeInto can rely on a known format and positive
    // sides.
    if (!surface.HasPixels() || BytesPerPixelOf(format) == 0 || surface.GetWidth() <= 0 || surface.GetHeight() <= 0)
        return true;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png)
        return true;
    png_infop info = png_create_info_struct(png);
    bool failed = true;
    SPngSink sink{&writer};
    if (info) {
        png_set_write_fn(png, &sink, OnPngWrite, OnPngFlush);
        failed = EncodeInto(png, info, surface, comments);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return failed;
}

bool CPng::EncodePng(const ISurface& surface, std::vector<uint8_t>& out, const Comments& comments) {
    out.clear();
    return EncodePng(
        surface,
        [&out](const uint8_t* data, size_t size) {
            // No exception may cross libpng's C frames: running out of memory refuses the bytes instead.
            try {
                out.insert(out.end(), data, data + size);
                return true;
            } catch (...) {
                return false;
            }
        },
        comments);
}

bool CPng::SavePng(const ISurface& surface, const std::string& path, ETextMode mode, const Comments& comments) {
    std::FILE* stream = nullptr;
    if (CreateFileWithFolders(path, mode, &stream) || !stream)
        return true;
    bool failed = EncodePng(
        surface, [stream](const uint8_t* data, size_t size) { return std::fwrite(data, 1, size, stream) == size; },
        comments);
    // Buffered bytes are written on close, so a failed close also fails the save.
    if (std::fclose(stream) != 0)
        failed = true;
    if (failed)
        RemoveFile(path, mode);
    return failed;
}

} // namespace orvinta
