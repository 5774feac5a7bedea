#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Inputs of a few kilobytes that stand for lines far longer than a read block of 64 KiB. A byte 2 in the input
// marks a run of blanks: long, it puts the byte after it at the last position of the next block of its line (at
// 64 KiB, then 128 KiB, ...); short, it is two blanks. Blanks separate tokens in every format read here, so a
// reader must read both forms the same; two, so that neither form makes a header of words that one blank joins (the
// comment that names the decimal-comma dialect). Only the first few marks are long, to keep inputs small.

namespace kpFuzz {

constexpr char longBlanks = '\x02';

inline std::string withBlankRuns(std::string_view input, bool longRuns)
{
    constexpr std::size_t block = std::size_t(1) << 16;
    constexpr int maxLongRuns = 3;
    std::string text;
    std::size_t lineStart = 0;
    int runs = 0;
    for (const char c : input) {
        if (c != longBlanks) {
            text += c;
            if (c == '\n')
                lineStart = text.size();
            continue;
        }
        if (!longRuns || runs == maxLongRuns) {
            text += "  ";
            continue;
        }
        ++runs;
        // The next byte goes to the end of the block that holds the position after two blanks, as few as the short
        // form has.
        const std::size_t next = text.size() - lineStart + 2;
        const std::size_t blockEnd = (next / block + 1) * block - 1;
        text.append(blockEnd - next + 2, ' ');
    }
    return text;
}

} // namespace kpFuzz
