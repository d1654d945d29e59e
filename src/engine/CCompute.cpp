/*
 * Evaluates infix expressions over the inherited variable store. Evaluate resets the temporary
 * pool and calls EvaluateLevel. EvaluateLevel scans one parenthesis level into m_tokens, recursing
 * for '(' and for name splices. It then checks that operands and operators alternate and folds the
 * list in precedence passes through Apply. All open levels share m_tokens, each working above the
 * size it found on entry and truncating back to it on exit.
 */
#include "engine/CCompute.h"

#include <algorithm>

namespace orvinta {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Pooled temporaries kept between evaluations; more than this many are freed.
constexpr size_t s_keptTemporaries = 64;

} // namespace

CCompute::CCompute() : m_textMode(orvinta::GetTextMode()) {
    SetQuotes("'");
}

// Indexed by the unsigned byte, so characters above 127 stay in range; the table is cleared first
// so earlier quote characters stop counting, and an empty set means no string literal is
// recognised.
void CCompute::SetQuotes(std::string quotes) {
    m_quotes = std::move(quotes);
    std::fill(std::begin(m_isQuote), std::end(m_isQuote), false);
    for (char c : m_quotes)
        m_isQuote[static_cast<uint8_t>(c)] = true;
}

// Resetting the count lets every slot be reused, so earlier results get overwritten; only the
// first 64 objects stay allocated.
void CCompute::ClearTemporaries() {
    m_temporaryCount = 0;
    if (m_temporaries.size() > s_keptTemporaries)
        m_temporaries.resize(s_keptTemporaries);
}

// Slots are reused by index. Each CVariant sits behind its own unique_ptr, so growing the vector
// moves only pointers and the addresses already held in m_tokens stay valid.
CVariant* CCompute::NewTemporary() {
    if (m_temporaryCount == m_temporaries.size())
        m_temporaries.push_back(std::make_unique<CVariant>());
    return m_temporaries[m_temporaryCount++].get();
}

CVariant* CCompute::Evaluate(std::string_view expression) {
    ClearTemporaries();
    // Depths run from 0 to s_maxDepth, so one name buffer per depth needs s_maxDepth + 1 entries.
    if (m_names.size() < static_cast<size_t>(s_maxDepth) + 1)
        m_names.resize(static_cast<size_t>(s_maxDepth) + 1);
    m_tokens.clear();
    const char* cursor = expression.data();
    return EvaluateLevel(cursor, expression.data() + expression.size(), 0);
}

std::string CCompute::EvaluateToString(std::string_view expression) {
    const CVariant* result = Evaluate(expression);
    // The text is copied out before releasing, since the result may be one of the temporaries.
    std::string text = result ? result->GetString() : std::string();
    ClearTemporaries();
    return text;
}

// Lower numbers bind tighter; the number is both the pass in which EvaluateLevel folds the
// operator and its bit in the groups mask. NoOperator's -1 is never shifted, because only matched
// operators are pushed.
int CCompute::Precedence(EOperator op) {
    switch (op) {
    case Multiply:
    case Divide:
    case Remainder:
        return 0;
    case Add:
    case Subtract:
        return 1;
    case Less:
    case Greater:
    case LessEqual:
    case GreaterEqual:
        return 2;
    case Equal:
    case NotEqual:
        return 3;
    case And:
        return 4;
    case Or:
        return 5;
    case NoOperator:
        break;
    }
    return -1;
}

// Two-character operators first; a single character is no operator when '=', '&' or '|' follows it without
// forming a two-character one (so "+=" and a lone "&" are not operators).
CCompute::EOperator CCompute::MatchOperator(const char* p, const char* end, size_t& length) {
    const char c = *p;
    const char next = p + 1 < end ? p[1] : '\0';
    length = 2;
    if (next == '=') {
        switch (c) {
        case '=':
            return Equal;
        case '!':
            return NotEqual;
        case '<':
            return LessEqual;
        case '>':
            return GreaterEqual;
        default:
            return NoOperator;
        }
    }
    if (c == '&' && next == '&')
        return And;
    if (c == '|' && next == '|')
        return Or;
    if (next == '&' || next == '|')
        return NoOperator;
    // A lone '=' or '!' matches nothing, so ScanName keeps it in a name: "x+=1" reads as the
    // single variable named x+=1.
    length = 1;
    switch (c) {
    case '*':
        return Multiply;
    case '/':
        return Divide;
    case '%':
        return Remainder;
    case '+':
        return Add;
    case '-':
        return Subtract;
    case '<':
        return Less;
    case '>':
        return Greater;
    default:
        return NoOperator;
    }
}

// Reads a literal whose opening quote is at cursor. Returns false (and consumes the rest) when it is not closed.
bool CCompute::ScanString(const char*& cursor, const char* end, std::string& text) const {
    const char* p = cursor + 1;
    text.clear();
    // A backslash is dropped and the character after it copied as is, so 'a\'b' gives a'b; a
    // backslash as the last byte leaves the literal unclosed. Any character of the quote set
    // closes the literal, not only the one that opened it.
    while (p < end && !IsQuote(*p)) {
        if (*p == '\\' && ++p == end)
            break;
        // A multi-byte character is copied whole so that its trail byte is never taken for a quote or backslash.
        const size_t length = CharLengthIn(m_textMode, p, end);
        text.append(p, length);
        p += length;
    }
    if (p >= end) {
        cursor = end;
        return false;
    }
    cursor = p + 1;
    return true;
}

// The variable is created even if the expression as a whole later proves malformed. The name fills
// this depth's buffer; a splice evaluates at depth + 1, writes into the next buffer and consumes
// its own ')'. The name is never empty: EvaluateLevel calls this only at a character none of its
// other cases takes.
CVariant* CCompute::ScanName(const char*& cursor, const char* end, int depth) {
    std::string& name = m_names[depth];
    name.clear();
    const char* p = cursor;
    while (p < end) {
        const char c = *p;
        size_t length = 0;
        if (IsSpace(c) || c == ')' || MatchOperator(p, end, length) != NoOperator)
            break;
        if (IsQuote(c))
            return nullptr; // a literal straight after a name
        if (c == '(') {
            ++p;
            if (depth + 1 > s_maxDepth)
                return nullptr;
            const CVariant* spliced = EvaluateLevel(p, end, depth + 1);
            if (!spliced)
                return nullptr;
            name += spliced->GetString();
            continue;
        }
        length = CharLengthIn(m_textMode, p, end);
        name.append(p, length);
        p += length;
    }
    cursor = p;
    if (CVariant* variant = Find(name))
        return variant;
    SetInt(name, 0);
    return Find(name);
}

// base marks where this level's tokens begin in the shared m_tokens; groups records which
// precedence passes have work, so the others are skipped.
CVariant* CCompute::EvaluateLevel(const char*& cursor, const char* end, int depth) {
    const size_t base = m_tokens.size();
    unsigned groups = 0; // precedence groups present
    CVariant* result = nullptr;
    bool malformed = false;
    const char* p = cursor;
    while (p < end && !malformed) {
        const char c = *p;
        if (IsSpace(c)) {
            ++p;
            continue;
        }
        if (c == ')') {
            ++p;
            break;
        }
        CVariant* operand = nullptr;
        size_t length = 0;
        if (IsQuote(c)) {
            std::string& text = m_names[depth];
            // An unclosed literal has consumed the rest of the text, the ')' of outer levels
            // included, so scanning ends here.
            if (!ScanString(p, end, text))
                continue; // an unclosed literal is dropped
            operand = NewTemporary();
            operand->SetString(text);
        } else if (IsDigit(c)) {
            const char* start = p++;
            if (c == '0' && p < end && (*p == 'x' || *p == 'X')) {
                ++p;
                while (p < end && IsHexDigit(*p))
                    ++p;
            } else {
                while (p < end && IsDigit(*p))
                    ++p;
            }
            uint32_t value = static_cast<uint32_t>(CVariant::ParseInt(std::string_view(start, p - start)));
            // A sign that opens the expression or follows another operator belongs to the literal.
            const size_t count = m_tokens.size() - base;
            // Example: in "3 - -2" the tokens are 3, -, - when 2 is read; that '-' follows an
            // operator, so it joins the literal and the result is 5. In "3-2" it follows the
            // operand 3 and stays an operator. Signs before names or '(' are never folded, so "-x"
            // is malformed.
            if (count > 0) {
                const EOperator sign = m_tokens.back().op;
                if ((sign == Add || sign == Subtract) &&
                    (count == 1 || m_tokens[m_tokens.size() - 2].op != NoOperator)) {
                    if (sign == Subtract)
                        value = 0u - value;
                    m_tokens.pop_back();
                }
            }
            operand = NewTemporary();
            operand->SetInt(static_cast<int32_t>(value));
        } else if (const EOperator op = MatchOperator(p, end, length); op != NoOperator) {
            m_tokens.push_back({nullptr, op});
            groups |= 1u << Precedence(op);
            p += length;
            continue;
        } else if (c == '(') {
            ++p;
            operand = depth + 1 > s_maxDepth ? nullptr : EvaluateLevel(p, end, depth + 1);
            malformed = !operand;
        } else {
            operand = ScanName(p, end, depth);
            malformed = !operand;
        }
        if (operand)
            m_tokens.push_back({operand, NoOperator});
    }
    cursor = p;

    // The tokens must alternate operand, operator, operand, ... and start and end with an operand.
    const size_t count = m_tokens.size() - base;
    // Example: "1 + 2" has count 3 with operands at even positions; "1 2" has count 2 and "+ 1"
    // starts with an operator, so both are malformed.
    if (!malformed && count % 2 == 1) {
        for (size_t i = 0; i < count && !malformed; ++i)
            malformed = (m_tokens[base + i].op == NoOperator) != (i % 2 == 0);
    } else {
        malformed = true;
    }

    // Each pass compacts in place: write is the last kept operand, an operator of this pass folds
    // its right operand into it, and other operators and their operands are copied down after it.
    // Folding left to right makes each pass left-associative: "8-3-2" gives 5 then 3, and "1+2*3"
    // folds 2*3 to 6 in the first pass and 1+6 in the second.
    size_t last = m_tokens.size();
    for (int group = 0; group < 6 && !malformed; ++group) {
        if (!(groups & (1u << group)))
            continue;
        size_t write = base;
        for (size_t i = base + 1; i < last; i += 2) {
            const CToken op = m_tokens[i];
            CVariant* right = m_tokens[i + 1].operand;
            if (Precedence(op.op) == group) {
                CVariant* value = Apply(op.op, m_tokens[write].operand, right);
                if (!value) {
                    malformed = true;
                    break;
                }
                m_tokens[write].operand = value;
            } else {
                m_tokens[++write] = op;
                m_tokens[++write] = {right, NoOperator};
            }
        }
        last = write + 1;
    }
    if (!malformed)
        result = m_tokens[base].operand;
    // Dropping everything from base removes this level's tokens and leaves the caller's list as it
    // was.
    m_tokens.resize(base);
    return result;
}

// Returns null for division by zero or NoOperator, which makes the level malformed.
// Multiplication, addition and subtraction work on unsigned copies so overflow wraps: 2147483647 +
// 1 gives -2147483648.
CVariant* CCompute::Apply(EOperator op, CVariant* left, CVariant* right) {
    CVariant* out = NewTemporary();
    // Arithmetic wraps around in 32 bits.
    const auto a = static_cast<uint32_t>(left->GetInt());
    const auto b = static_cast<uint32_t>(right->GetInt());
    const int32_t sa = left->GetInt();
    const int32_t sb = right->GetInt();
    switch (op) {
    case Multiply:
        out->SetInt(static_cast<int32_t>(a * b));
        break;
    case Divide:
    case Remainder:
        // Otherwise division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1.
        if (sb == 0)
            return nullptr;
        if (sa == INT32_MIN && sb == -1) // the one quotient that does not fit
            out->SetInt(op == Divide ? INT32_MIN : 0);
        else
            out->SetInt(op == Divide ? sa / sb : sa % sb);
        break;
    case Add:
        // If either side is not numeric, Add joins the texts instead of summing.
        if (left->IsNumeric() && right->IsNumeric())
            out->SetInt(static_cast<int32_t>(a + b));
        else
            out->SetString(left->GetString() + right->GetString());
        break;
    case Subtract:
        out->SetInt(static_cast<int32_t>(a - b));
        break;
    case Less:
        out->SetInt(sa < sb);
        break;
    case Greater:
        out->SetInt(sa > sb);
        break;
    case LessEqual:
        out->SetInt(sa <= sb);
        break;
    case GreaterEqual:
        out->SetInt(sa >= sb);
        break;
    case Equal:
    case NotEqual: {
        // Texts are compared when either side is a string and integers otherwise; the ordering
        // operators always compare integers.
        const bool equal = left->IsString() || right->IsString() ? left->GetString() == right->GetString() : sa == sb;
        out->SetInt(equal == (op == Equal));
        break;
    }
    // Both operands were already evaluated, so these only turn them into 1 or 0.
    case And:
        out->SetInt(sa != 0 && sb != 0);
        break;
    case Or:
        out->SetInt(sa != 0 || sb != 0);
        break;
    case NoOperator:
        return nullptr;
    }
    return out;
}

} // namespace orvinta
