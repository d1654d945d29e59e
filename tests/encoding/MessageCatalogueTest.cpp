// The parser's Shift_JIS message texts agree with their UTF-8 forms, checked through glibc's CP932 converter.
#include "script/ParserMessages.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

namespace orvinta::test {
namespace {

std::string IconvToUtf8(const std::string& sjis) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return "<no CP932 converter>";
    std::string in = sjis;
    std::string out(in.size() * 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t srcLeft = in.size(), dstLeft = out.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        return "<invalid>";
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(ParserMessages, ShiftJisFormsConvertToTheUtf8Forms) {
    const SParserMessage* all[] = {&kMsgLineTagNoIni,       &kMsgLineTagNoSetting,       &kMsgElseifWithoutIf,
                                   &kMsgElseifAfterElse,    &kMsgElseWithoutIf,          &kMsgElseAfterElse,
                                   &kMsgEndIfWithoutIf,     &kMsgEndLoopWithoutLoop,     &kMsgScpSupportMode,
                                   &kMsgUnknownPreprocessorHead, &kMsgUnknownPreprocessorTail, &kMsgIfWithoutEndIf,
                                   &kMsgLoopWithoutEndLoop};
    for (const SParserMessage* m : all)
        EXPECT_EQ(IconvToUtf8(m->m_sjis), m->m_utf8);
    EXPECT_STREQ(kMsgElseAfterElse.m_utf8, "else の次に else がきています。");
}

} // namespace
} // namespace orvinta::test
