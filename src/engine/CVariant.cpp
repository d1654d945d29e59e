/*
 * Converts between the two representations lazily. A read of the other kind computes it once into
 * the mutable member and sets m_converted, and every Set clears the flag so the next read
 * recomputes.
 */
#include "engine/CVariant.h"

#include "encoding/Ascii.h"

#include <charconv>

namespace orvinta {

namespace {


bool IsHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

} // namespace

int32_t CVariant::ParseInt(std::string_view text) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    uint32_t base = 10;
    if (IsHexPrefix(text)) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        // A digit that is not below the base ends the parse, so "12a" reads as 12 while "0x12a"
        // reads as 298.
        if (digit < 0 || static_cast<uint32_t>(digit) >= base)
            break;
        value = value * base + static_cast<uint32_t>(digit);
        if (value > UINT32_MAX) {
            value = UINT32_MAX;
            break;
        }
    }
    uint32_t result = static_cast<uint32_t>(value);
    if (negative)
        result = 0u - result;
    return static_cast<int32_t>(result);
}

bool CVariant::IsNumericText(std::string_view text) {
    if (text.empty())
        return false;
    // The hex prefix is tested before the sign, so "-0x1F" is not numeric text although ParseInt
    // reads it as -31.
    if (IsHexPrefix(text)) {
        for (char c : text.substr(2))
            if (HexDigitValue(c) < 0)
                return false;
        return true;
    }
    if (text[0] == '-')
        text.remove_prefix(1);
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

const std::string& CVariant::GetString() const {
    if (!m_isString && !m_converted) {
        // 16 bytes hold the longest int32 text, "-2147483648", which has 11 characters.
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, m_number);
        m_text.assign(buffer, result.ptr);
        m_converted = true;
    }
    return m_text;
}

int32_t CVariant::GetInt() const {
    if (m_isString && !m_converted) {
        m_number = ParseInt(m_text);
        m_converted = true;
    }
    return m_number;
}

void CVariant::SetString(std::string text) {
    m_text = std::move(text);
    m_isString = true;
    m_converted = false;
}

void CVariant::SetInt(int32_t number) {
    m_number = number;
    m_isString = false;
    m_converted = false;
}

bool CVariant::IsNumeric() const {
    return !m_isString || IsNumericText(m_text);
}

} // namespace orvinta
