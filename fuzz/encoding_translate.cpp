// links: encoding
// Any byte string converts between every pair of encodings without crash or overrun; the one-pass Shift_JIS /
// UTF-8 conversions agree with the engine chains; feeding an engine in two pieces changes nothing.
#include "encoding/Encoding.h"
#include "encoding/EncodingEngines.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace orvinta;

namespace {

template <class TEngine> void CheckSplit(std::string_view in, size_t cut) {
    TEngine whole;
    const auto expected = whole.Convert(in);
    TEngine split;
    split.Append(in.substr(0, cut));
    split.Translate();
    split.Append(in.substr(cut));
    split.Flush();
    if (split.TakeOutput() != expected)
        std::abort();
    // Clear forgets pending input and any shift state.
    split.Append(in.substr(0, cut));
    split.Translate();
    split.Clear();
    if (split.Convert(in) != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    static const int kCodes[] = {EncodingAnsi,      EncodingSjis, EncodingJis,     EncodingEucJp,
                                 EncodingIso2022Jp, EncodingUtf8, EncodingUtf16Be, EncodingUtf16Le};
    for (int from : kCodes)
        for (int to : kCodes)
            (void)TranslateEncoding(in, from, to);
    (void)DetectEncoding(in, size / 2);
    (void)DetectEncoding(in, 8192);

    const std::string utf8 = unicode_to_utf8_engine().Convert(sjis_cp932_to_unicode_engine().Convert(in));
    if (SjisToUtf8(in) != utf8)
        std::abort();
    const std::string sjis = unicode_to_sjis_cp932_engine().Convert(utf8_to_unicode_engine().Convert(in));
    if (Utf8ToSjis(in) != sjis)
        std::abort();
    // Valid UTF-8 made from any Shift_JIS bytes converts back without loss of anything but the "?"s.
    if (Utf8ToSjis(SjisToUtf8(in)).size() > size)
        std::abort();

    const size_t cut = size ? data[0] % (size + 1) : 0;
    CheckSplit<sjis_cp932_to_unicode_engine>(in, cut);
    CheckSplit<euc_to_unicode_engine>(in, cut);
    CheckSplit<utf8_to_unicode_engine>(in, cut);
    CheckSplit<sjis_to_jis_engine>(in, cut);
    CheckSplit<euc_to_jis_engine>(in, cut);
    CheckSplit<jis_to_sjis_engine>(in, cut);
    CheckSplit<jis_to_euc_engine>(in, cut);
    CheckSplit<jis_to_iso2022jp_engine>(in, cut);
    CheckSplit<sjis_to_euc_engine>(in, cut);
    CheckSplit<euc_to_sjis_engine>(in, cut);
    return 0;
}
