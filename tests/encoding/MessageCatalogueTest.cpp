// The message catalogues are written as UTF-8; reported in a Shift_JIS game they must be the exact CP932 bytes that
// glibc's converter makes of the same text, and in a UTF-8 game the text as written.
#include "app/AppMessages.h"
#include "display/DisplayMessages.h"
#include "encoding/MessageText.h"
#include "engine/EngineMessages.h"
#include "input/InputMessages.h"
#include "script/ScriptMessages.h"
#include "sound/SoundMessages.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace orvinta {
namespace {

std::string Iconv(const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<no converter>";
    std::string in = text;
    std::string out(in.size() * 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t srcLeft = in.size(), dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        return "<invalid>";
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(MessageCatalogue, EveryMessageConvertsAsGlibcDoes) {
    const SMessageText all[] = {
        // app
        kMsgBootErrorCaption, kMsgWindowFailure, kMsgDesktopTooSmall, kMsgReportHead, kMsgReportPatches,
        kMsgReportHome, kMsgReportSave, kMsgReportBoot, kMsgScreenTooLarge, kMsgScreenTooLargeLimit,
        // script
        kMsgLineTagNoIni, kMsgLineTagNoSetting, kMsgElseifWithoutIf, kMsgElseifAfterElse, kMsgElseWithoutIf,
        kMsgElseAfterElse, kMsgEndIfWithoutIf, kMsgEndLoopWithoutLoop, kMsgScpSupportMode,
        kMsgUnknownPreprocessorHead, kMsgUnknownPreprocessorTail, kMsgIfWithoutEndIf, kMsgLoopWithoutEndLoop,
        // engine
        kMsgUnknownTag, kMsgNotFound, kMsgBadParameter, kMsgDebugTitle, kMsgReloaded, kMsgFileNotFound,
        kMsgCannotCreate, kMsgCallTooDeep, kMsgNotAvailable, kMsgPathRefused, kMsgBrokenPrecompiled,
        kMsgNativeFailed, kMsgTagFailed, kMsgSubstrNegative, kMsgSubstrTooLong, kMsgNoTargetEncoding, kMsgNoSource,
        kMsgBadTargetEncoding,
        // display
        kMsgFileNotLoaded, kMsgLayerNotFound, kMsgFileMissing, kMsgShaderFailed, kMsgRuleNotLoaded, kMsgRuleNotGrey,
        kMsgNoSurface, kMsgNotEditable, kMsgFrameWithoutSurface, kMsgFrameNotEditable, kMsgAnimationNotFound,
        kMsgBadMode, kMsgBadSize, kMsgNoCapture,
        // sound
        kMsgSoundNotLoaded,
        // input
        kMsgRoleRequired, kMsgBadKeyCode};
    for (const SMessageText& m : all) {
        const std::string utf8(m.utf8);
        const std::string sjis = ToTextMode(m, Sjis);
        EXPECT_EQ(sjis, Iconv(utf8, "UTF-8", "CP932")) << utf8;
        EXPECT_EQ(ToTextMode(m, EucJp), Iconv(utf8, "UTF-8", "EUC-JP")) << utf8;
        EXPECT_EQ(ToTextMode(m, Utf8), utf8);
    }
}

// A few messages against the CP932 bytes they were held as before the catalogue was written in UTF-8 (Python's
// cp932 codec gives the same bytes).
TEST(MessageCatalogue, ShiftJisBytesAreThoseOfTheGame) {
    EXPECT_EQ(ToTextMode(kMsgBootErrorCaption, Sjis), "\x8B\x4E\x93\xAE\x83\x47\x83\x89\x81\x5B");
    EXPECT_EQ(ToTextMode(kMsgBrokenPrecompiled, Sjis),
              "\x83\x52\x83\x93\x83\x70\x83\x43\x83\x8B\x8D\xCF\x82\xDD\x83\x58\x83\x4E\x83\x8A"
              "\x83\x76\x83\x67\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42");
    EXPECT_EQ(ToTextMode(kMsgElseAfterElse, Sjis),
              "\x65\x6C\x73\x65\x20\x82\xCC\x8E\x9F\x82\xC9\x20\x65\x6C\x73\x65\x20\x82\xAA\x82"
              "\xAB\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42");
    EXPECT_EQ(ToTextMode(kMsgNoCapture, Sjis),
              "takess\x83\x5E\x83\x4F\x82\xF0\x8E\xC0\x8D\x73\x82\xB9\x82\xB8\x82\xC9savess\x83\x5E\x83\x4F\x82\xAA"
              "\x8E\xC0\x8D\x73\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81\x42");
    EXPECT_EQ(ToTextMode(kMsgSoundNotLoaded, Sjis),
              "\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xBD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCD"
              "\x8C\xA9\x82\xC2\x82\xA9\x82\xE7\x82\xC8\x82\xA2\x82\xA9\x81\x41\x94\xF1\x91\xCE"
              "\x89\x9E\x8C\x60\x8E\xAE\x82\xC5\x82\xB7\x81\x42");
    // The bytes the input tags held before the catalogue.
    EXPECT_EQ(ToTextMode(kMsgRoleRequired, Sjis),
              "role\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x82\xAA\x95\x4B\x97\x76\x82\xC5\x82\xB7\x81\x42");
}

} // namespace
} // namespace orvinta
