#pragma once
// A dynamically typed value: a byte string or a 32-bit signed integer. The representation named by the kind is
// authoritative; the other one is a cache filled on first use.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvinta {

class CVariant {
public:
    CVariant() = default;
    explicit CVariant(int32_t number) : m_number(number) {}
    explicit CVariant(std::string text) : m_isString(true), m_text(std::move(text)) {}
    virtual ~CVariant() = default;
    CVariant(const CVariant&) = default;
    CVariant& operator=(const CVariant&) = default;

    // Integer kind: the decimal text of the number. String kind: the text.
    virtual const std::string& GetString() const;
    // String kind: the text parsed as an unsigned 32-bit number ("0x"/"0X" selects base 16, a leading '-' negates,
    // parsing stops at the first invalid character, an overflow saturates at 0xFFFFFFFF before the sign).
    virtual int32_t GetInt() const;
    virtual void SetString(std::string text);
    virtual void SetInt(int32_t number);
    virtual bool IsString() const { return m_isString; }
    // Integer kind, or a text that is "0x"/"0X" followed only by hexadecimal digits, or an optional '-' followed
    // only by decimal digits ("0x" and "-" alone count, the empty text does not).
    virtual bool IsNumeric() const;
    virtual bool EqualsInt(int32_t number) const { return IsNumeric() && GetInt() == number; }

    // The number a text reads as (the rule of GetInt); also used for number literals in expressions.
    static int32_t ParseInt(std::string_view text);
    static bool IsNumericText(std::string_view text);

private:
    bool m_isString = false;
    mutable bool m_converted = false;
    mutable std::string m_text;
    mutable int32_t m_number = 0;
};

} // namespace orvinta
