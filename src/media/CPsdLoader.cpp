#include "media/CPsdLoader.h"

#include "render/CSurface.h"

#include <algorithm>
#include <cstring>

namespace orvinta {
namespace {

// A bounds-checked big-endian cursor; any read past the end sets `ok` to false and yields zeros.
struct SReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
    bool ok = true;

    bool Has(size_t n) const { return ok && n <= size - position; }
    const uint8_t* Take(size_t n) {
        if (!Has(n)) {
            ok = false;
            return nullptr;
        }
        const uint8_t* p = data + position;
        position += n;
        return p;
    }
    uint32_t Number(int bytes) {
        const uint8_t* p = Take(static_cast<size_t>(bytes));
        uint32_t value = 0;
        for (int i = 0; p && i < bytes; ++i)
            value = (value << 8) | p[i];
        return value;
    }
    uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
    uint32_t U32() { return Number(4); }
    void Skip(size_t n) { Take(n); }
    void SkipSection() { Skip(U32()); }
};

std::vector<uint8_t> ReadRest(CFile& file) {
    const int64_t size = file.Size(), position = file.Tell();
    if (size < 0 || position < 0 || size <= position || size - position > CSurface::kMaxBytes)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size - position));
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

// Decodes one PackBits row of exactly `count` input bytes into `width` pixels `stride` bytes apart. A header of
// 128 is skipped, as the published format says. False when the row does not make exactly `width` pixels.
bool UnpackRow(const uint8_t* in, size_t count, uint8_t* out, int width, int stride) {
    size_t i = 0;
    int x = 0;
    while (i < count) {
        const int n = in[i++];
        if (n < 128) {
            if (count - i < size_t(n) + 1 || x + n + 1 > width)
                return false;
            for (int k = 0; k <= n; ++k)
                out[size_t(x++) * stride] = in[i++];
        } else if (n > 128) {
            const int repeat = 257 - n;
            if (i >= count || x + repeat > width)
                return false;
            const uint8_t value = in[i++];
            for (int k = 0; k < repeat; ++k)
                out[size_t(x++) * stride] = value;
        }
    }
    return x == width;
}

int ChannelOffset(int id) {
    return id == -1 || id == 3 ? 3 : 2 - id;
}

// One channel of `height` rows of `width` bytes, raw or PackBits (`compression` 0 or 1), into byte `offset` of each
// 4-byte pixel.
bool ReadChannel(SReader& in, int compression, ISurface& surface, int width, int height, int offset,
                 const uint8_t*& rleCounts) {
    for (int y = 0; y < height; ++y) {
        uint8_t* row = surface.GetRow(y) + offset;
        if (compression == 0) {
            const uint8_t* p = in.Take(size_t(width));
            if (!p)
                return false;
            for (int x = 0; x < width; ++x)
                row[size_t(x) * 4] = p[x];
        } else {
            const size_t count = (size_t{rleCounts[0]} << 8) | rleCounts[1];
            rleCounts += 2;
            const uint8_t* p = in.Take(count);
            if (!p || !UnpackRow(p, count, row, width, 4))
                return false;
        }
    }
    return true;
}

// Undoes the white matte of the merged image, and makes an image with an empty alpha channel opaque.
void FixMergedAlpha(ISurface& surface, bool unmatte) {
    bool anyAlpha = false;
    for (int y = 0; y < surface.GetHeight(); ++y) {
        uint8_t* p = surface.GetRow(y);
        for (int x = 0; x < surface.GetWidth(); ++x, p += 4) {
            const int a = p[3];
            anyAlpha |= a != 0;
            if (unmatte && a > 0 && a < 255)
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(std::clamp((p[c] - 255) * 256 / a + 255, 0, 255));
        }
    }
    if (!anyAlpha)
        for (int y = 0; y < surface.GetHeight(); ++y)
            for (int x = 0; x < surface.GetWidth(); ++x)
                surface.GetRow(y)[4 * x + 3] = 255;
}

// The header fields both reads check: signature, channels, size, depth 8 and RGB mode.
bool ReadHeader(SReader& in, int& channels, int& width, int& height) {
    const uint8_t* signature = in.Take(4);
    if (!signature || std::memcmp(signature, "8BPS", 4) != 0)
        return false;
    in.Skip(2 + 6);
    channels = in.U16();
    const uint32_t h = in.U32(), w = in.U32();
    const int depth = in.U16(), mode = in.U16();
    if (!in.ok || depth != 8 || mode != 3 || w > uint32_t(CSurface::kMaxDimension) ||
        h > uint32_t(CSurface::kMaxDimension))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

} // namespace

void CPsdLoader::GetExtensions(std::vector<std::string>& extensions) const {
    extensions = {"PSD", "psd"};
}

bool CPsdLoader::Load(ISurface& surface, CFile& file) {
    const std::vector<uint8_t> bytes = ReadRest(file);
    SReader in{bytes.data(), bytes.size()};
    int channels = 0, width = 0, height = 0;
    if (!ReadHeader(in, channels, width, height) || (channels != 3 && channels != 4) || width <= 0 || height <= 0)
        return true;
    for (int section = 0; section < 3; ++section)
        in.SkipSection();
    const int compression = in.U16();
    if (!in.ok || (compression != 0 && compression != 1))
        return true;
    // The data must be able to hold the image before the surface is allocated: raw planes are w x h bytes, and a
    // PackBits row takes at least 2 bytes per 128 pixels.
    const size_t rows = size_t(channels) * size_t(height);
    const size_t least = compression == 0 ? rows * size_t(width) : rows * 2 + rows * 2 * ((size_t(width) + 127) / 128);
    if (!in.Has(least) || surface.Create(width, height, channels == 3 ? kFormatBgrx : kFormatBgra, 0) ||
        surface.GetWidth() != width || surface.GetHeight() != height)
        return true;
    surface.Lock();
    const uint8_t* counts = compression == 1 ? in.Take(rows * 2) : nullptr;
    for (int c = 0; c < channels; ++c)
        if (!ReadChannel(in, compression, surface, width, height, ChannelOffset(c), counts))
            return true;
    if (channels == 4)
        FixMergedAlpha(surface, m_unmatte);
    else
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                surface.GetRow(y)[4 * x + 3] = 255;
    surface.ExtendEdges();
    return false;
}

bool CPsdLoader::LoadLayers(std::vector<SLayer>& layers, int& width, int& height, CFile& file,
                            const SurfaceFactory& factory) {
    layers.clear();
    const std::vector<uint8_t> bytes = ReadRest(file);
    SReader in{bytes.data(), bytes.size()};
    int channels = 0;
    if (!ReadHeader(in, channels, width, height) || !factory)
        return true;
    in.SkipSection(); // colour mode data
    in.SkipSection(); // image resources
    in.U32();         // layer and mask information length
    in.U32();         // layer info length
    const int count = std::abs(static_cast<int16_t>(in.U16()));

    struct SChannel {
        int id;
        uint32_t length;
    };
    std::vector<std::vector<SChannel>> channelsOf;
    auto fail = [&layers] {
        layers.clear();
        return true;
    };
    for (int i = 0; i < count && in.ok; ++i) {
        SLayer layer;
        layer.surface = factory();
        if (!layer.surface)
            return fail();
        const auto top = static_cast<int32_t>(in.U32()), left = static_cast<int32_t>(in.U32());
        const auto bottom = static_cast<int32_t>(in.U32()), right = static_cast<int32_t>(in.U32());
        const int channelCount = in.U16();
        // Each channel entry takes 6 bytes: a forged count fails here instead of looping or allocating.
        if (!in.Has(size_t(channelCount) * 6))
            return fail();
        std::vector<SChannel> list;
        for (int c = 0; c < channelCount; ++c) {
            const int id = static_cast<int16_t>(in.U16());
            list.push_back({id, in.U32()});
            if (id == -2)
                return fail(); // user masks are not supported
        }
        layer.left = left;
        layer.top = top;
        const int64_t w = int64_t{right} - left, h = int64_t{bottom} - top;
        if (w > 0 && h > 0) {
            if (w > CSurface::kMaxDimension || h > CSurface::kMaxDimension ||
                layer.surface->Create(int(w), int(h), channelCount == 3 ? kFormatBgrx : kFormatBgra, 0))
                return fail();
            layer.surface->Fill(0xFF000000u); // channels the layer lacks read as opaque black
        }
        in.Skip(4); // "8BIM"
        const uint8_t* key = in.Take(4);
        if (key && std::memcmp(key, "scrn", 4) == 0)
            layer.layerMode = 4;
        else if (key && std::memcmp(key, "mul ", 4) == 0)
            layer.layerMode = 2;
        layer.alpha = in.Number(1) / 255.0;
        in.Skip(3); // clipping, flags, filler
        const uint32_t extraLength = in.U32();
        const size_t extraEnd = in.position + extraLength;
        in.SkipSection(); // layer mask data
        in.SkipSection(); // blending ranges
        const int nameLength = in.Number(1);
        const uint8_t* name = in.Take(size_t(nameLength));
        if (name)
            layer.name.assign(reinterpret_cast<const char*>(name), size_t(nameLength));
        in.Skip((4 - (nameLength + 1) % 4) % 4);
        while (in.ok && in.Has(4) && std::memcmp(in.data + in.position, "8BIM", 4) == 0) {
            in.Skip(8);
            in.SkipSection();
        }
        // The extra data length says where the record ends, whatever additional blocks it held.
        if (in.ok && extraEnd <= in.size && extraEnd >= in.position)
            in.position = extraEnd;
        layers.push_back(std::move(layer));
        channelsOf.push_back(std::move(list));
    }
    if (!in.ok)
        return fail();

    for (size_t i = 0; i < layers.size(); ++i) {
        ISurface& surface = *layers[i].surface;
        const bool hasPixels = surface.HasPixels();
        const int w = hasPixels ? surface.GetWidth() : 0, h = hasPixels ? surface.GetHeight() : 0;
        for (const SChannel& channel : channelsOf[i]) {
            const uint8_t* data = in.Take(channel.length);
            if (!data || channel.length < 2)
                return fail();
            SReader part{data + 2, channel.length - 2};
            const int compression = (data[0] << 8) | data[1];
            if (compression != 0 && compression != 1)
                return fail();
            if (!hasPixels || channel.id < -1 || channel.id > 3)
                continue; // masks of other kinds are skipped
            const uint8_t* counts = compression == 1 ? part.Take(size_t(h) * 2) : nullptr;
            if ((compression == 1 && !counts) ||
                !ReadChannel(part, compression, surface, w, h, ChannelOffset(channel.id), counts))
                return fail();
        }
        if (hasPixels)
            surface.ExtendEdges();
    }
    return false;
}

} // namespace orvinta
