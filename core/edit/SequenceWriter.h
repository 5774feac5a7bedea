#pragma once

#include <kp/Vector.h>
#include <kpMesh/MeshSequence.h>

#include <span>

namespace kpGeom {

/// Index sequences written one after another, for the edits that rebuild a mesh's strips, fans or polygons:
/// copied as they are, or turned over so that every triangle they stand for faces the other way. Each append
/// adds `offset` to every point. Linear in the points written.
class SequenceWriter {
public:
    void append(std::span<const int> points, int offset = 0);

    /// Writes strips that stand for the triangles of `strip` (p0 ... p(L-1)) with every winding reversed:
    /// reversing a strip end to end turns its triangles over only when its length is odd, so a strip of length
    /// 4 becomes (p0, p2, p1, p3), one of odd length is reversed, and one of another even length becomes the
    /// two strips (p2, p1, p0) and (p1, ..., p(L-1)): dropping the first point turns the rest over. A strip too
    /// short to stand for a triangle is reversed.
    void appendTurnedStrip(std::span<const int> strip, int offset = 0);

    /// Writes a fan or a polygon with every winding reversed: the first point stays, the others are reversed.
    void appendTurnedLoop(std::span<const int> loop, int offset = 0);

    int numSequences() const { return lengths_.size(); }

    /// Replaces the contents of `sequence` by what was written, and starts empty again.
    void moveInto(MeshSequence& sequence);

private:
    void push(int point) { points_.push_back(point); }
    void close(int length) { lengths_.push_back(length); }

    kp::vector<int> points_;
    kp::vector<int> lengths_;
};

/// The strips of `strips`, each turned over (`SequenceWriter::appendTurnedStrip`).
MeshSequence turnedStrips(const MeshSequence& strips);

/// The fans or polygons of `loops`, each turned over (`SequenceWriter::appendTurnedLoop`).
MeshSequence turnedLoops(const MeshSequence& loops);

} // namespace kpGeom
