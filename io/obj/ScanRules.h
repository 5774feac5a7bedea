#pragma once

#include <string_view>

// The lexical rules that the OBJ and the MTL scanner share: blanks, names and numbers. Both scanners take the
// longest text that a rule matches; these helpers give the length that each rule matches at the start of a text.

namespace kpGeom::scan {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

/// Every printable ASCII character but the blank: what may follow the first letter of a name.
inline bool isNameChar(char c)
{
    return c >= '!' && c <= '~';
}

/// Whether a line ends at `pos`: a "\n", or a "\r\n". A lone "\r" ends no line.
inline bool endsLineAt(std::string_view text, std::size_t pos)
{
    return text[pos] == '\n' || (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n');
}

/// The length of the name (a letter, then printable characters) at the start of `text`; 0 when there is none.
inline int matchName(std::string_view text)
{
    if (text.empty() || !isLetter(text[0]))
        return 0;
    std::size_t n = 1;
    while (n < text.size() && isNameChar(text[n]))
        ++n;
    return static_cast<int>(n);
}

/// The length of the run of decimal digits at `pos`.
inline std::size_t digitRun(std::string_view text, std::size_t pos)
{
    std::size_t n = pos;
    while (n < text.size() && isDigit(text[n]))
        ++n;
    return n - pos;
}

/// The number at the start of a text: `length` 0 when there is none. A number with a point or an exponent is
/// real; one of digits alone is an integer (of any length: whether it fits an int is the reader's question).
struct NumberMatch {
    int length = 0;
    bool real = false;
    /// Where the digits of an integer end, the sign included: an index group of the OBJ scanner goes on there.
    int integerLength = 0;
};

/// [+-]? ( digits "." digits? | "." digits | digits ) ( [eE] [+-]? digits )?, the longest at the start of `text`.
inline NumberMatch matchNumber(std::string_view text)
{
    NumberMatch match;
    std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const std::size_t wholeDigits = digitRun(text, i);
    i += wholeDigits;
    if (wholeDigits > 0)
        match.integerLength = static_cast<int>(i);
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionDigits = digitRun(text, i + 1);
        if (wholeDigits > 0 || fractionDigits > 0) {
            i += 1 + fractionDigits;
            match.real = true;
        }
    }
    if (wholeDigits == 0 && !match.real)
        return {};
    // An exponent belongs to the number only when a digit follows its sign: "1.5e" is 1.5 and a name.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (const std::size_t exponentDigits = digitRun(text, j); exponentDigits > 0) {
            i = j + exponentDigits;
            match.real = true;
        }
    }
    match.length = static_cast<int>(i);
    return match;
}

/// The start of an unfinished line, cut to what can be judged without the rest. Every token but two reads as
/// tokens when cut short (a name, digits, "1/", "1.5e" as 1.5 and a name); those two are a "\r" that may yet be
/// the start of a "\r\n", and a number cut to its sign or its point, which are no token by themselves ("-", "+.",
/// ".", "1/-" inside an index group). The cut leaves them for the next look, when the line has grown.
inline std::string_view unfinishedLine(std::string_view lineStart)
{
    if (!lineStart.empty() && lineStart.back() == '\r') {
        lineStart.remove_suffix(1);
        return lineStart;
    }
    if (!lineStart.empty() && lineStart.back() == '.')
        lineStart.remove_suffix(1);
    if (!lineStart.empty() && (lineStart.back() == '+' || lineStart.back() == '-'))
        lineStart.remove_suffix(1);
    return lineStart;
}

} // namespace kpGeom::scan
