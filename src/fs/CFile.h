#pragma once
// The plain file: a C stream over one host file, opened for binary reading. Game paths are translated to host
// names (see HostPath.h), so a path in the game's encoding names the file the game folder holds.
#include "encoding/TextMode.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace orvinta {

class CFile {
public:
    CFile();
    virtual ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // A new object of the same class; with copyState it copies every field. A copy shares the open stream (and
    // so its position); the stream is closed when the last object that holds it closes or goes away.
    virtual std::shared_ptr<CFile> Clone(bool copyState) const;
    virtual ETextMode GetEncoding() const { return m_encoding; }
    virtual void SetEncoding(ETextMode mode) { m_encoding = mode; }
    // Opens `path` for binary reading, closing any open stream first. Returns true on FAILURE. Folders are not
    // files: opening one fails.
    [[nodiscard]] virtual bool Open(const std::string& path);
    // Reads up to n bytes; 0 when closed.
    [[nodiscard]] virtual size_t Read(void* buffer, size_t n);
    // origin 0 start, 1 current, 2 end. 0 on success, -1 on failure or when closed.
    [[nodiscard]] virtual int Seek(int64_t offset, int origin);
    // Position, or -1 when closed.
    [[nodiscard]] virtual int64_t Tell();
    // Size in bytes, or -1 when it cannot be read.
    [[nodiscard]] virtual int64_t Size();
    // 0 on success, -1 when not open. Clears the path.
    [[nodiscard]] virtual int Close();
    // The path given to Open ("" when closed).
    virtual const std::string& GetPath() const { return m_path; }

    bool IsOpen() const { return m_stream != nullptr; }
    // The host file name behind the open stream ("" when closed).
    const std::string& GetHostPath() const { return m_hostPath; }

protected:
    // Opens the host file for `gamePath` without touching m_path; false on failure. `knownFile` skips the check
    // that the name is not a folder (for archives already read as files).
    [[nodiscard]] bool OpenStream(const std::string& gamePath, bool knownFile = false);
    void CopyStateTo(CFile& other) const;
    // Close for a new open, or for the cleanup of a failed one, where the result of Close does not matter.
    void CloseForReopen();

    // The C stream, shared between clones and closed by its last holder.
    struct SStream {
        std::FILE* file = nullptr;
        explicit SStream(std::FILE* f) : file(f) {}
        SStream(const SStream&) = delete;
        SStream& operator=(const SStream&) = delete;
        ~SStream() {
            if (file)
                std::fclose(file);
        }
    };
    std::FILE* Stream() const { return m_stream ? m_stream->file : nullptr; }

    ETextMode m_encoding;
    std::shared_ptr<SStream> m_stream;
    std::string m_path;
    std::string m_hostPath;
};

// Opens the host file that the game path names for binary reading or writing ("rb", "wb"), trying the exact
// name first and then the case-insensitive match; nullptr on failure (also for folders).
// `hostPath`, when given, receives the host name that was opened.
std::FILE* OpenHostFile(const std::string& gamePath, ETextMode mode, const char* how, std::string* hostPath = nullptr);

} // namespace orvinta
