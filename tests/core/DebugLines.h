#pragma once

// Captures the lines of the library's debug channel while it lives.

#include <kpMesh/Diagnostics.h>

#include <string>
#include <vector>

namespace kpTest {

class DebugLines {
public:
    DebugLines()
    {
        kpGeom::debugChannel().setSink([this](const char* text) { lines.emplace_back(text); });
    }
    ~DebugLines() { kpGeom::debugChannel().setSink({}); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    std::vector<std::string> lines;

    /// Whether line `i` starts with `prefix`.
    bool startsWith(std::size_t i, const std::string& prefix) const
    {
        return i < lines.size() && lines[i].compare(0, prefix.size(), prefix) == 0;
    }
};

} // namespace kpTest
