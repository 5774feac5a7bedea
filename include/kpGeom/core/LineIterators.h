#pragma once

#include <kpMesh/CompactMesh.h>

#include <cassert>

// Cursors over the vertices of the lines of an indexed mesh, for a caller that draws them: besides the vertex
// they tell whether it continues the line from the vertex visited before it (`connected`). Both are values that
// read the mesh's arrays, which must outlive them and stay unchanged while they are used.

namespace kpGeom {

/// The vertices of the line segments of a mesh: both ends of line 0, then of line 1, and so on. The first end of
/// a line is connected when it repeats the vertex visited just before it; the first end of line 0 when it is the
/// second end of the last line. So a closed chain of lines reports every vertex connected.
class LineVertexIterator {
public:
    explicit LineVertexIterator(const CompactMesh& mesh)
        : lines_(mesh.getLines()),
          numLines_(mesh.getNumLines()),
          previous_(numLines_ > 0 ? lines_[numLines_ - 1][1] : 0)
    {
    }

    /// The current vertex; requires `valid()`.
    int index() const
    {
        assert(valid());
        return lines_[line_][end_];
    }
    void next()
    {
        previous_ = index();
        if (end_ == 0) {
            end_ = 1;
        } else {
            end_ = 0;
            ++line_;
        }
    }
    bool valid() const { return line_ < numLines_; }
    /// Whether the current vertex continues the line from the vertex visited before it; requires `valid()`.
    bool connected() const { return end_ == 1 || index() == previous_; }

private:
    const MeshLine* lines_;
    int numLines_;
    int line_ = 0;
    // 0 at the first vertex of the line, 1 at the second.
    int end_ = 0;
    int previous_;
};

/// The points of the line strips of a mesh: strip 0, then strip 1, and so on; a strip of no point is passed
/// over. Every point of a strip but its first is connected; the first point of a strip is connected when it is
/// the last point of the last strip, so a strip that ends where it starts is drawn closed.
class LineStripVertexIterator {
public:
    explicit LineStripVertexIterator(const CompactMesh& mesh)
        : points_(mesh.getLineStripPoints()),
          lengths_(mesh.getLineStripLengths()),
          numStrips_(mesh.getNumLineStrips()),
          last_(mesh.getNumLineStripPoints() > 0 ? points_[mesh.getNumLineStripPoints() - 1] : 0)
    {
        skipEmptyStrips();
    }

    /// The current point; requires `valid()`.
    int index() const
    {
        assert(valid());
        return points_[offset_ + position_];
    }
    void next()
    {
        if (++position_ < lengths_[strip_])
            return;
        offset_ += lengths_[strip_];
        position_ = 0;
        ++strip_;
        skipEmptyStrips();
    }
    bool valid() const { return strip_ < numStrips_; }
    /// Whether the current point continues the line from the point visited before it; requires `valid()`.
    bool connected() const { return position_ > 0 || index() == last_; }

private:
    void skipEmptyStrips()
    {
        while (strip_ < numStrips_ && lengths_[strip_] == 0)
            ++strip_;
    }

    const int* points_;
    const int* lengths_;
    int numStrips_;
    // The last point of the last strip.
    int last_;
    int strip_ = 0;
    // The position of the current strip's first point among all points.
    int offset_ = 0;
    // The current point within the strip.
    int position_ = 0;
};

} // namespace kpGeom
