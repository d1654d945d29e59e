#include "fs/CFile.h"

#include "fs/HostPath.h"

#include <filesystem>
#include <system_error>

namespace orvinta {

namespace {

std::FILE* OpenExisting(const std::string& hostPath, const char* how, bool knownFile) {
    std::FILE* file = std::fopen(hostPath.c_str(), how);
    if (!file || knownFile)
        return file;
    // fopen accepts folders on this system; a folder is never a readable game file.
    std::error_code ec;
    if (std::filesystem::is_directory(hostPath, ec)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

} // namespace

std::FILE* OpenHostFile(const std::string& gamePath, ETextMode mode, const char* how, std::string* hostPath,
                        bool knownFile) {
    if (gamePath.empty())
        return nullptr;
    std::string host = ToHostPath(gamePath, mode);
    std::FILE* file = OpenExisting(host, how, knownFile);
    if (!file) {
        auto resolved = ResolveHostPath(host);
        if (!resolved || *resolved == host)
            return nullptr;
        file = OpenExisting(*resolved, how, knownFile);
        host = std::move(*resolved);
    }
    if (file && hostPath)
        *hostPath = std::move(host);
    return file;
}

CFile::CFile() : m_encoding(GetTextMode()) {}

CFile::~CFile() = default;

std::shared_ptr<CFile> CFile::Clone(bool copyState) const {
    auto copy = std::make_shared<CFile>();
    if (copyState)
        CopyStateTo(*copy);
    return copy;
}

void CFile::CopyStateTo(CFile& other) const {
    other.m_encoding = m_encoding;
    other.m_stream = m_stream;
    other.m_path = m_path;
    other.m_hostPath = m_hostPath;
}

bool CFile::OpenStream(const std::string& gamePath, bool knownFile) {
    m_stream.reset();
    m_hostPath.clear();
    std::FILE* file = OpenHostFile(gamePath, m_encoding, "rb", &m_hostPath, knownFile);
    if (!file)
        return false;
    m_stream = std::make_shared<SStream>(file);
    return true;
}

bool CFile::Open(const std::string& path) {
    CloseForReopen();
    if (!OpenStream(path))
        return true;
    m_path = path;
    return false;
}

size_t CFile::Read(void* buffer, size_t n) {
    if (!m_stream || n == 0)
        return 0;
    return std::fread(buffer, 1, n, Stream());
}

int CFile::Seek(int64_t offset, int origin) {
    if (!m_stream)
        return -1;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return std::fseek(Stream(), static_cast<long>(offset), whence);
}

int64_t CFile::Tell() {
    if (!m_stream)
        return -1;
    return std::ftell(Stream());
}

int64_t CFile::Size() {
    if (!m_stream)
        return -1;
    long here = std::ftell(Stream());
    if (here < 0 || std::fseek(Stream(), 0, SEEK_END) != 0)
        return -1;
    long size = std::ftell(Stream());
    std::fseek(Stream(), here, SEEK_SET);
    return size;
}

void CFile::CloseForReopen() {
    if (Close() != 0) {
        // Nothing was open (-1), or fclose failed on a stream opened for reading, which loses no data: either way
        // the file is closed now, which is all that a new open or the cleanup of a failed one needs.
    }
}

int CFile::Close() {
    m_path.clear();
    m_hostPath.clear();
    if (!m_stream)
        return -1;
    // Another clone may still hold the stream; it is closed with its last holder.
    int result = 0;
    if (m_stream.use_count() == 1) {
        result = std::fclose(m_stream->file);
        m_stream->file = nullptr;
    }
    m_stream.reset();
    return result;
}

} // namespace orvinta
