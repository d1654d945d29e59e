#pragma once
// Streaming conversion engines between the Japanese byte encodings and Unicode (UTF-16 code units).
// The caller appends input, Translate() converts every complete character now in the input, and Flush()
// finishes: the JIS writers return to ASCII, then every input unit still pending becomes one "?".
// Undecodable input and unencodable characters become "?"; nothing ever fails.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvinta {

template <class TIn, class TOut> class TEncodingEngine {
public:
    using CInput = std::basic_string<TIn>;
    using COutput = std::basic_string<TOut>;

    virtual ~TEncodingEngine() = default;
    // Converts the complete characters in the input; an incomplete one stays for more input or the flush.
    virtual void Translate() = 0;
    virtual void Flush() {
        Translate();
        m_output.append(m_input.size(), static_cast<TOut>('?'));
        m_input.clear();
    }
    virtual void Clear() {
        m_input.clear();
        m_output.clear();
    }

    void Append(std::basic_string_view<TIn> data) { m_input.append(data); }
    const COutput& Output() const { return m_output; }
    COutput TakeOutput() {
        COutput out = std::move(m_output);
        m_output.clear();
        return out;
    }
    size_t PendingInput() const { return m_input.size(); }

    // Append, flush and take the output in one call.
    COutput Convert(std::basic_string_view<TIn> data) {
        Append(data);
        Flush();
        return TakeOutput();
    }

protected:
    CInput m_input;
    COutput m_output;
};

using CBytesToUnicode = TEncodingEngine<char, char16_t>;
using CUnicodeToBytes = TEncodingEngine<char16_t, char>;
using CBytesToBytes = TEncodingEngine<char, char>;

class sjis_cp932_to_unicode_engine : public CBytesToUnicode {
public:
    void Translate() override;
};
class unicode_to_sjis_cp932_engine : public CUnicodeToBytes {
public:
    void Translate() override;
};
class euc_to_unicode_engine : public CBytesToUnicode {
public:
    void Translate() override;
};
class unicode_to_euc_engine : public CUnicodeToBytes {
public:
    void Translate() override;
};
class utf8_to_unicode_engine : public CBytesToUnicode {
public:
    void Translate() override;
};
class unicode_to_utf8_engine : public CUnicodeToBytes {
public:
    void Translate() override;
};
// UTF-16 as bytes in the machine's byte order (WORD) or the other one (cross_WORD).
class WORD_to_unicode_engine : public CBytesToUnicode {
public:
    void Translate() override;
};
class unicode_to_WORD_engine : public CUnicodeToBytes {
public:
    void Translate() override;
};
class cross_WORD_to_unicode_engine : public CBytesToUnicode {
public:
    void Translate() override;
};
class unicode_to_cross_WORD_engine : public CUnicodeToBytes {
public:
    void Translate() override;
};
class ansi_to_unicode_engine : public CBytesToUnicode {
public:
    void Translate() override;
};
class unicode_to_ansi_engine : public CUnicodeToBytes {
public:
    void Translate() override;
};
class sjis_to_euc_engine : public CBytesToBytes {
public:
    void Translate() override;
};
class euc_to_sjis_engine : public CBytesToBytes {
public:
    void Translate() override;
};

// Writers of 7-bit JIS: a state machine over ASCII, JIS X 0208, half-width katakana and JIS X 0212.
class CJisWriterEngine : public CBytesToBytes {
public:
    void Flush() override;
    void Clear() override;

protected:
    enum EMode { ModeAscii, ModeKanji, ModeKana, ModeX0212 };
    // value: a byte below 0x80, an EUC-JP code (0xA1A1-0xFEFE, 0x8EA1-0x8EDF, 0x8FA1A1-0x8FFEFE) or
    // kReplacement.
    void Put(uint32_t value);
    void SetMode(EMode mode);
    EMode m_mode = ModeAscii;
};

class sjis_to_jis_engine : public CJisWriterEngine {
public:
    void Translate() override;
};
class euc_to_jis_engine : public CJisWriterEngine {
public:
    void Translate() override;
};

// Readers of 7-bit JIS (ESC ( B, ESC ( J, ESC $ B, ESC ( I, ESC $ ( D, SO and SI).
class CJisReaderEngine : public CBytesToBytes {
public:
    void Clear() override;

protected:
    // Reads one item at m_input[pos]: returns the bytes consumed (0: incomplete) and sets value as for
    // CJisWriterEngine::Put, or kNoOutput for a mode change.
    size_t Read(size_t pos, uint32_t& value);
    enum EMode { ModeAscii, ModeKanji, ModeKana, ModeX0212 };
    EMode m_mode = ModeAscii;
    bool m_shifted = false; // between SO and SI
};

class jis_to_sjis_engine : public CJisReaderEngine {
public:
    void Translate() override;
};
class jis_to_euc_engine : public CJisReaderEngine {
public:
    void Translate() override;
};

// Strict ISO-2022-JP: half-width katakana become full-width (voiced and semi-voiced forms combined), JIS X 0212
// becomes "?", and only ESC $ B and ESC ( B are written.
class jis_to_iso2022jp_engine : public CJisReaderEngine {
public:
    void Translate() override;
    void Flush() override;
    void Clear() override;

private:
    void Write(uint32_t value);
    void WriteKanji(uint16_t jis);
    bool m_kanjiOut = false;
    int m_pendingKana = -1; // half-width katakana byte waiting for a possible sound mark
};

} // namespace orvinta
