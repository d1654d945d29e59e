#pragma once
// The variable store with the infix expression language used by `$` parameters.
//
// An expression is scanned once into operands and operators, then reduced in passes by precedence: * / %, then
// + -, then < > <= >=, then == !=, then &&, then ||. Operands are number literals (decimal, or hexadecimal after
// "0x"; a sign right before a literal at the start or after an operator belongs to the literal), string literals
// between quote characters (a backslash takes the next character literally), parenthesised sub-expressions and
// variable names. Inside a name, (...) evaluates the enclosed expression and splices its text into the name:
// flag(t.i) with t.i = 3 names flag3. An unknown name is created with the value 0. Every operand is evaluated (no
// short-circuit). A malformed expression — two operands or two operators in a row, an operator at either end, an
// empty expression, division by zero, nesting deeper than s_maxDepth — has no value.
#include "encoding/TextMode.h"
#include "engine/CVariables.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvinta {

class CCompute : public CVariables {
public:
    // Parentheses, spliced names included, nest at most this deep.
    static constexpr int s_maxDepth = 100;

    // The quote set starts as the apostrophe alone; the text mode is the process-wide one at construction.
    CCompute();

    // The value of the expression (a temporary or a variable), or null when it is malformed. A ')' that closes no
    // '(' ends the expression. Temporaries live until the next evaluation or ClearTemporaries.
    CVariant* Evaluate(std::string_view expression);
    // The text of the value, the empty string when malformed; temporaries are released.
    std::string EvaluateToString(std::string_view expression);
    void ClearTemporaries();

    const std::string& GetQuotes() const { return m_quotes; }
    void SetQuotes(std::string quotes);
    ETextMode GetTextMode() const { return m_textMode; }

private:
    enum EOperator : uint8_t {
        NoOperator,
        Multiply,
        Divide,
        Remainder,
        Add,
        Subtract,
        Less,
        Greater,
        LessEqual,
        GreaterEqual,
        Equal,
        NotEqual,
        And,
        Or,
    };
    struct CToken {
        CVariant* operand; // null for operators
        EOperator op;
    };

    static int Precedence(EOperator op);
    static EOperator MatchOperator(const char* p, const char* end, size_t& length);
    bool IsQuote(char c) const { return m_isQuote[static_cast<uint8_t>(c)]; }
    CVariant* NewTemporary();
    CVariant* EvaluateLevel(const char*& cursor, const char* end, int depth);
    CVariant* ScanName(const char*& cursor, const char* end, int depth);
    bool ScanString(const char*& cursor, const char* end, std::string& text) const;
    CVariant* Apply(EOperator op, CVariant* left, CVariant* right);

    std::string m_quotes;
    bool m_isQuote[256] = {};
    ETextMode m_textMode;
    std::vector<std::unique_ptr<CVariant>> m_temporaries;
    size_t m_temporaryCount = 0;
    std::vector<CToken> m_tokens;     // the token lists of all open levels, one after another
    std::vector<std::string> m_names; // one name buffer per nesting depth
};

} // namespace orvinta
