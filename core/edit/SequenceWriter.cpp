/*
 * Collects index sequences as one flat run of points plus a length for each sequence, then writes
 * both into a MeshSequence. Its turning methods reverse the faces of strips and loops.
 */
#include "SequenceWriter.h"

#include <algorithm>

namespace kpGeom {

namespace {

// The shortest strip that stands for a triangle.
constexpr int minStripLength = 3;
// The one even length that turns over in place.
constexpr int swappedStripLength = 4;

} // namespace

void SequenceWriter::append(std::span<const int> points, int offset)
{
    for (const int p : points)
        push(p + offset);
    close(static_cast<int>(points.size()));
}

// Reading backwards turns a strip only when its length is odd; at even lengths the alternation
// cancels the reversal. Four corners 0 1 2 3 become 0 2 1 3. Longer even strips split: six corners
// give 2 1 0 and then 1 2 3 4 5, where starting one corner later flips the winding.
void SequenceWriter::appendTurnedStrip(std::span<const int> strip, int offset)
{
    const int length = static_cast<int>(strip.size());
    if (length == swappedStripLength) {
        for (const int corner : {0, 2, 1, 3})
            push(strip[corner] + offset);
        close(length);
    } else if (length % 2 == 1 || length < minStripLength) {
        std::for_each(strip.rbegin(), strip.rend(), [&](int p) { push(p + offset); });
        close(length);
    } else {
        for (const int corner : {2, 1, 0})
            push(strip[corner] + offset);
        close(minStripLength);
        append(strip.subspan(1), offset);
    }
}

// Keeps the first corner, a fan's centre, and reverses the rest: 0 1 2 3 becomes 0 3 2 1. An empty
// loop still records length 0, so later loops keep their index.
void SequenceWriter::appendTurnedLoop(std::span<const int> loop, int offset)
{
    if (!loop.empty()) {
        push(loop.front() + offset);
        std::for_each(loop.rbegin(), loop.rend() - 1, [&](int p) { push(p + offset); });
    }
    close(static_cast<int>(loop.size()));
}

// Replaces the old contents of the sequence and empties the writer for reuse.
void SequenceWriter::moveInto(MeshSequence& sequence)
{
    Array<int>& points = sequence.writePoints();
    points.setSize(points_.size());
    std::copy(points_.begin(), points_.end(), points.data());
    Array<int>& lengths = sequence.writeLengths();
    lengths.setSize(lengths_.size());
    std::copy(lengths_.begin(), lengths_.end(), lengths.data());
    points_.clear();
    lengths_.clear();
}

MeshSequence turnedStrips(const MeshSequence& strips)
{
    SequenceWriter writer;
    for (const auto strip : strips)
        writer.appendTurnedStrip(strip);
    MeshSequence turned;
    writer.moveInto(turned);
    return turned;
}

MeshSequence turnedLoops(const MeshSequence& loops)
{
    SequenceWriter writer;
    for (const auto loop : loops)
        writer.appendTurnedLoop(loop);
    MeshSequence turned;
    writer.moveInto(turned);
    return turned;
}

} // namespace kpGeom
