/*
 * Builds a pack archive: an optional executable prefix, a 7-byte header ("pf", the version digit,
 * a 32-bit record count or index size), the index, every entry's bytes in source order, and an
 * optional 4-byte trailer holding the archive start. Write first measures every source, then
 * assigns offsets and builds the index, derives the content key from the unscrambled index before
 * scrambling the index itself, and only then streams the entries. WriteFile runs Write on a new
 * host file and deletes that file whenever anything fails.
 */
#include "fs/CPackWriter.h"

#include <filesystem>
#include <system_error>

namespace orvinta {

namespace {

// A version '0' record is a zero-padded 260-byte name followed by a 32-bit offset and a 32-bit
// length.
constexpr size_t kRecordSize = 268;
constexpr size_t kRecordNameSize = 260;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 24));
}

// An empty hostFile means the in-memory data is used. A host file's size is taken here, before
// anything is written, so the index is built from these sizes.
bool SourceSize(const CPackWriter::SSource& source, uint64_t& size, std::string& error) {
    if (source.hostFile.empty()) {
        size = source.data.size();
        return true;
    }
    std::error_code ec;
    size = std::filesystem::file_size(source.hostFile, ec);
    if (ec)
        error = "cannot read " + source.hostFile + ": " + ec.message();
    return !ec;
}

// Copies one entry's bytes, XORed with the content key when the version scrambles entries.
bool WriteEntry(std::FILE* out, const CPackWriter::SSource& source, uint64_t size, const TPackKey* key,
                std::string& error) {
    std::vector<uint8_t> block;
    if (source.hostFile.empty()) {
        block = source.data;
        if (key)
            XorPackKey(block.data(), block.size(), *key, 0);
        if (!block.empty() && std::fwrite(block.data(), 1, block.size(), out) != block.size()) {
            error = "write failed";
            return false;
        }
        return true;
    }
    std::FILE* in = std::fopen(source.hostFile.c_str(), "rb");
    if (!in) {
        error = "cannot open " + source.hostFile;
        return false;
    }
    // Host files are copied in 1 MiB blocks. The key position is the byte offset within the entry,
    // so each block continues the XOR pattern where the last one stopped: the second block starts
    // at phase 1048576 % 20 = 16.
    block.resize(1 << 20);
    uint64_t done = 0;
    while (done < size) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), size - done));
        size_t got = std::fread(block.data(), 1, want, in);
        // A short read means the file now holds fewer bytes than were measured, and the index
        // already written would no longer match.
        if (got != want) {
            error = source.hostFile + " changed while it was packed";
            std::fclose(in);
            return false;
        }
        if (key)
            XorPackKey(block.data(), got, *key, done);
        if (std::fwrite(block.data(), 1, got, out) != got) {
            error = "write failed";
            std::fclose(in);
            return false;
        }
        done += got;
    }
    std::fclose(in);
    return true;
}

} // namespace

bool CPackWriter::Write(std::FILE* out, const std::vector<SSource>& sources, const SOptions& options,
                        std::string& error) {
    SPackVersion version;
    if (!DescribePackVersion(options.version, version)) {
        error = "the version must be a digit 0-9";
        return false;
    }
    std::vector<uint8_t> executable = options.executable;
    // At least 32 bytes are required because bytes 28-31 are overwritten with the archive start.
    if (!executable.empty() && (executable.size() < 32 || executable[0] != 'M' || executable[1] != 'Z')) {
        error = "an archive can only be appended to an executable that starts with \"MZ\"";
        return false;
    }
    const uint64_t start = executable.size();
    std::vector<uint64_t> sizes(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!SourceSize(sources[i], sizes[i], error))
            return false;
        // The name needs room for a terminating zero inside its 260 bytes.
        if (version.fixedRecords && sources[i].name.size() >= kRecordNameSize) {
            error = "entry name longer than 259 bytes: " + sources[i].name;
            return false;
        }
    }

    // Offsets and lengths are 32-bit: version '0' counts from the archive start, the others from the file start.
    std::vector<SPackIndexEntry> entries(sources.size());
    std::vector<uint8_t> index;
    // This assigns each entry's offset and returns the end offset. For example, with a 1000-byte
    // executable and a 50-byte index, the first entry of version '9' lands at 1000 + 7 + 50 =
    // 1057, while version '0' counts from 0 instead.
    auto place = [&](uint64_t headerSize) {
        uint64_t at = (version.fixedRecords ? 0 : start) + headerSize;
        for (size_t i = 0; i < sources.size(); ++i) {
            entries[i] = {sources[i].name, static_cast<uint32_t>(at), static_cast<uint32_t>(sizes[i])};
            at += sizes[i];
        }
        return at;
    };
    uint64_t end = 0;
    if (version.fixedRecords) {
        end = place(7 + kRecordSize * sources.size());
        for (const auto& entry : entries) {
            size_t at = index.size();
            index.resize(at + kRecordNameSize, 0);
            std::copy(entry.name.begin(), entry.name.end(), index.begin() + at);
            PutU32(index, entry.offset);
            PutU32(index, entry.length);
        }
    } else {
        // Field widths do not depend on the values, so a first pass gives the index size.
        place(7);
        size_t indexSize = WritePackIndex(version, entries).size();
        end = place(7 + indexSize);
        index = WritePackIndex(version, entries);
    }
    if (end > UINT32_MAX) {
        error = "the archive would exceed 4 GiB, which 32-bit entry offsets cannot address";
        return false;
    }

    // Readers descramble the index before hashing it, so the key must come from the index before
    // the table is XORed over it.
    TPackKey contentKey{};
    if (version.entriesScrambled)
        contentKey = ComputeContentKey(index.data(), index.size());
    if (version.indexScrambled)
        XorPackKey(index.data(), index.size(), options.indexTable, 0);

    if (!executable.empty()) {
        // Bytes 28-31 of the executable are overwritten with the little-endian archive start, or
        // with 0 when the start goes into the trailer instead.
        uint32_t at28 = options.startAtEnd ? 0 : static_cast<uint32_t>(start);
        for (int k = 0; k < 4; ++k)
            executable[28 + k] = static_cast<uint8_t>(at28 >> (8 * k));
    }
    std::vector<uint8_t> header = {'p', 'f', static_cast<uint8_t>(options.version)};
    // The header's 32-bit field holds the record count for version '0' and the index's byte size
    // for every other version.
    PutU32(header, static_cast<uint32_t>(version.fixedRecords ? sources.size() : index.size()));
    bool ok = (executable.empty() || std::fwrite(executable.data(), 1, executable.size(), out) == executable.size()) &&
              std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
              (index.empty() || std::fwrite(index.data(), 1, index.size(), out) == index.size());
    if (!ok) {
        error = "write failed";
        return false;
    }
    for (size_t i = 0; i < sources.size(); ++i)
        if (!WriteEntry(out, sources[i], sizes[i], version.entriesScrambled ? &contentKey : nullptr, error))
            return false;
    if (!executable.empty() && options.startAtEnd) {
        std::vector<uint8_t> trailer;
        PutU32(trailer, static_cast<uint32_t>(start));
        if (std::fwrite(trailer.data(), 1, 4, out) != 4) {
            error = "write failed";
            return false;
        }
    }
    return true;
}

bool CPackWriter::WriteFile(const std::string& hostPath, const std::vector<SSource>& sources, const SOptions& options,
                            std::string& error) {
    std::FILE* out = std::fopen(hostPath.c_str(), "wb");
    if (!out) {
        error = "cannot create " + hostPath;
        return false;
    }
    bool ok = Write(out, sources, options, error);
    // A failing fclose can report buffered writes that were lost, even after Write succeeded.
    if (std::fclose(out) != 0 && ok) {
        error = "write failed";
        ok = false;
    }
    // A partial archive is removed rather than left behind with an index that does not match its
    // contents.
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(hostPath, ec);
    }
    return ok;
}

} // namespace orvinta
