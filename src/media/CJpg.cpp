#include "media/CJpg.h"

#include "render/CSurface.h"

#include <csetjmp>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace orvinta {
namespace {

// libjpeg reports errors through error_exit, which jumps back to the setjmp of the decoding function. Those
// functions keep only plain data in their frames and finish every C++ call before calling into libjpeg again, so
// the jump never skips a destructor.
struct SJpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // Every scanline is out: warnings while the rest of the file is read add nothing to the picture.
    bool pixelsDone;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<SJpegErrors*>(info->err)->jump, 1);
}

// Data that end early are padded by libjpeg with zeros after a warning: the file itself ran out ("premature end
// of JPEG file") or the coded data stopped at a marker ("premature end of data segment"). Either is a failed load,
// ended at once: the padding would decode an image of any claimed size from a few hundred bytes.
void OnJpegMessage(j_common_ptr info, int level) {
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER) &&
        !reinterpret_cast<SJpegErrors*>(info->err)->pixelsDone)
        OnJpegError(info);
}

bool FitsSurfaceLimits(JDIMENSION width, JDIMENSION height, int bytesPerPixel) {
    return width > 0 && height > 0 && width <= JDIMENSION(CSurface::kMaxDimension) &&
           height <= JDIMENSION(CSurface::kMaxDimension) &&
           int64_t{width} * height * bytesPerPixel <= CSurface::kMaxBytes;
}

// Whether `size` bytes can hold the coded data of the image in the header. Some component has the largest
// sampling factors, so it has one 8x8 block per 8x8 pixels of the image, and Huffman coding spends at least one
// bit on each block's DC value. An image claiming more blocks than its file has bits cannot be complete, and is
// refused before its pixels are allocated. (Arithmetic coding has no such floor.)
bool DataCanFill(const jpeg_decompress_struct& info, size_t size) {
    if (info.arith_code)
        return true;
    const uint64_t blocks = (uint64_t{info.image_width} + 7) / 8 * ((uint64_t{info.image_height} + 7) / 8);
    return blocks <= uint64_t{size} * 8;
}

void Prepare(jpeg_decompress_struct& info, SJpegErrors& errors, const uint8_t* data, size_t size) {
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnJpegError;
    errors.manager.emit_message = OnJpegMessage;
    errors.pixelsDone = false;
    jpeg_create_decompress(&info);
    // Progressive images buffer all coefficients; a forged size must fail instead of allocating gigabytes.
    info.mem->max_memory_to_use = CSurface::kMaxBytes;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
}

// Decodes `data` as greyscale into `grey` (resized to width x height). True on failure.
bool DecodeGrey(const uint8_t* data, size_t size, std::vector<uint8_t>& grey, int& width, int& height) {
    jpeg_decompress_struct info;
    SJpegErrors errors;
    Prepare(info, errors, data, size);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_GRAYSCALE;
    if (!FitsSurfaceLimits(info.image_width, info.image_height, 4) || !DataCanFill(info, size)) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    width = static_cast<int>(info.image_width);
    height = static_cast<int>(info.image_height);
    const size_t needed = size_t(width) * size_t(height);
    bool grown = true;
    try {
        if (grey.size() < needed)
            grey.resize(needed);
    } catch (...) {
        grown = false;
    }
    if (!grown) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    uint8_t* pixels = grey.data();
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + size_t(info.output_scanline) * size_t(width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    errors.pixelsDone = true;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return false;
}

// Decodes the colour (or grey) image straight into the surface rows; `alpha` (width x height bytes, or nullptr)
// replaces the fourth byte. True on failure.
bool DecodeInto(const uint8_t* data, size_t size, ISurface& surface, const uint8_t* alpha, int alphaWidth,
                int alphaHeight) {
    jpeg_decompress_struct info;
    SJpegErrors errors;
    Prepare(info, errors, data, size);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    jpeg_read_header(&info, TRUE);
    int format = -1;
    if (info.num_components == 3) {
        info.out_color_space = alpha ? JCS_EXT_BGRA : JCS_EXT_BGRX;
        format = alpha ? kFormatBgra : kFormatBgrx;
    } else if (info.num_components == 1 && !alpha) {
        info.out_color_space = JCS_GRAYSCALE;
        format = kFormatGrey8;
    }
    const int width = static_cast<int>(info.image_width), height = static_cast<int>(info.image_height);
    if (format < 0 || !FitsSurfaceLimits(info.image_width, info.image_height, BytesPerPixelOf(format)) ||
        !DataCanFill(info, size) ||
        (alpha && (width != alphaWidth || height != alphaHeight)) || surface.Create(width, height, format, 0) ||
        surface.GetWidth() != width || surface.GetHeight() != height) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    surface.Lock();
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW row = surface.GetRow(y);
        jpeg_read_scanlines(&info, &row, 1);
        if (alpha) {
            const uint8_t* a = alpha + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x)
                row[4 * x + 3] = a[x];
        }
    }
    errors.pixelsDone = true;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return false;
}

} // namespace

void CJpg::GetExtensions(std::vector<std::string>& extensions) const {
    extensions = {"jpg", "jpeg", "JPG", "JPEG"};
}

bool CJpg::Load(ISurface& surface, CFile& file) {
    const int64_t size = file.Size(), start = file.Tell();
    if (size < 0 || start < 0 || size <= start || size - start > CSurface::kMaxBytes)
        return true;
    uint8_t head[2];
    if (file.Read(head, 2) != 2 || head[0] != 0xFF || head[1] != 0xD8 || file.Seek(start, 0) != 0)
        return true;
    // Extra zeroed room after the data, as the decoder has always had it.
    std::vector<uint8_t> data(static_cast<size_t>(size - start) + 4096);
    const size_t got = file.Read(data.data(), static_cast<size_t>(size - start));
    return DecodeJpeg(surface, data.data(), got);
}

bool CJpg::DecodeJpeg(ISurface& surface, const uint8_t* data, size_t size, const uint8_t* alphaData, size_t alphaSize) {
    if (!data || size <= 1 || data[0] != 0xFF || data[1] != 0xD8)
        return true;
    if (!alphaData || alphaSize == 0) {
        if (DecodeInto(data, size, surface, nullptr, 0, 0))
            return true;
        surface.ExtendEdges();
        return false;
    }
    std::lock_guard<std::mutex> hold(m_greyLock);
    int width = 0, height = 0;
    if (alphaSize <= 1 || DecodeGrey(alphaData, alphaSize, m_grey, width, height) ||
        DecodeInto(data, size, surface, m_grey.data(), width, height))
        return true;
    surface.ExtendEdges();
    return false;
}

} // namespace orvinta
