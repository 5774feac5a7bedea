/*
 * Computes texture coordinates for a grid of vertices, either evenly spaced or following distances
 * along the surface. Measuring fills two tables of cumulative lengths, one along the rows and one
 * along the columns, and keeps the parameter range they belong to. The forward mapping
 * interpolates those tables to turn parameters into normalized chord lengths. The inverse scans
 * the grid's triangles in chord-length space and stores the parameter at each sampled pixel. Both
 * mappings return without writing unless measured() holds, while the free functions at the end
 * work from the grid alone.
 */
#include <kpGeom/surface/GridParameterization.h>

#include <kpGeom/analysis/ScanConverter.h>
#include <kpLinear/Tolerances.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kpGeom {

const kpString::CString ChordLengthParameterization::attrName("ChordLengthUVs");

namespace {

float gridDistance(const MeshVertex* vertices, int a, int b)
{
    const kpLinear::VectorFlt d(
        vertices[b].x - vertices[a].x, vertices[b].y - vertices[a].y, vertices[b].z - vertices[a].z);
    return d.length();
}

// Cumulative lengths along one grid line of `count` vertices, `stride` apart from `first`, into out[0 .. count - 1],
// divided by the line's total unless that is too short to divide by.
void measureLine(const MeshVertex* vertices, int first, int stride, int count, float* out)
{
    // An empty line has no first entry to set and no last entry to read as the total.
    if (count < 1)
        return;
    out[0] = 0;
    for (int k = 1; k < count; ++k)
        out[k] = out[k - 1] + gridDistance(vertices, first + (k - 1) * stride, first + k * stride);
    // Copied out first because the loop below divides the last entry too. Vertices at x = 0, 1 and
    // 3 give 0, 1, 3 and then 0, 1/3, 1.
    const float total = out[count - 1];
    if (std::abs(total) >= kpLinear::epsilonTolFlt)
        for (int k = 1; k < count; ++k)
            out[k] /= total;
}

// The float nearest `value` that lies on the inner side of it: at or above for a minimum, at or below for a maximum.
float inwardFloat(double value, bool isMinimum)
{
    // The cast rounds to the nearest float, which may fall outside the bound. For 0.1 it lands
    // slightly above, so a minimum keeps it and a maximum steps down to the next float.
    float rounded = static_cast<float>(value);
    if (isMinimum && static_cast<double>(rounded) < value)
        rounded = std::nextafterf(rounded, std::numeric_limits<float>::max());
    else if (!isMinimum && static_cast<double>(rounded) > value)
        rounded = std::nextafterf(rounded, -std::numeric_limits<float>::max());
    return rounded;
}

} // namespace

void ChordLengthParameterization::measureChordLengths(const GridMesh& grid, const kpLinear::Range2d& range)
{
    columns_ = grid.getNumColumns();
    rows_ = grid.getNumRows();
    uMin_ = static_cast<float>(range.min().x);
    vMin_ = static_cast<float>(range.min().y);
    uMax_ = static_cast<float>(range.max().x);
    vMax_ = static_cast<float>(range.max().y);
    const std::size_t count = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_);
    // Rows lie one after another here, with vertex (r, c) at r * columns_ + c. The other table is
    // stored column by column, at c * rows_ + r, so that measureLine can fill a contiguous stretch
    // in both cases.
    rowTable_.assign(count, 0.0f);
    columnTable_.assign(count, 0.0f);
    const MeshVertex* vertices = grid.getVertices();
    for (int r = 0; r < rows_; ++r)
        measureLine(vertices, r * columns_, 1, columns_, rowTable_.data() + static_cast<std::size_t>(r) * columns_);
    for (int c = 0; c < columns_; ++c)
        measureLine(vertices, c, columns_, rows_, columnTable_.data() + static_cast<std::size_t>(c) * rows_);
}

void ChordLengthParameterization::createChordLengthMapping(
    const MeshAttributes& source, MeshAttributes& destination) const
{
    const MeshUV* from = source.asMeshUV();
    MeshUV* to = destination.asMeshUV();
    if (!measured() || !from || !to)
        return;
    const int count = source.getNumElements();
    // Extra elements in the destination are allowed and stay as they are.
    if (destination.getNumElements() < count)
        throw std::invalid_argument(
            "kpGeom::ChordLengthParameterization::createChordLengthMapping: destination has fewer elements than "
            "source");
    const float width = uMax_ - uMin_;
    const float height = vMax_ - vMin_;
    // A range without width or height cannot be divided by, so the coordinates are copied
    // unchanged on both axes.
    if (width == 0 || height == 0) {
        for (int i = 0; i < count; ++i)
            to[i] = from[i];
        destination.invalidateRange(0, count);
        return;
    }
    const bool hasCells = columns_ >= 2 && rows_ >= 2;
    const float du = hasCells ? width / static_cast<float>(columns_ - 1) : 0;
    const float dv = hasCells ? height / static_cast<float>(rows_ - 1) : 0;
    for (int i = 0; i < count; ++i) {
        const float u = from[i].u;
        const float v = from[i].v;
        // Without cells, or outside the measured range, the parameter is scaled linearly instead:
        // over a range of 0 to 1, u = 1.5 stays 1.5. The comparison is negated so that NaN also
        // takes this branch and never reaches the integer casts below.
        if (!hasCells || !(uMin_ <= u && u <= uMax_ && vMin_ <= v && v <= vMax_)) {
            to[i] = {(u - uMin_) / width, (v - vMin_) / height};
            continue;
        }
        float a = u - uMin_;
        float b = v - vMin_;
        int ci = static_cast<int>(a / du);
        // The upper edge of the range belongs to the last cell, since there is no column beyond it
        // to read. Setting a to the full width puts the whole weight on that cell's far side.
        if (ci >= columns_ - 1) {
            ci = columns_ - 2;
            a = width;
        }
        int ri = static_cast<int>(b / dv);
        if (ri >= rows_ - 1) {
            ri = rows_ - 2;
            b = height;
        }
        // Bilinear weights before division by the cell size. With 3 columns over 0 to 1, du is
        // 0.5; u = 0.6 falls in column cell 1, giving nearU = 0.4 and farU = 0.1, which are shares
        // of 0.8 and 0.2.
        const float nearU = du - std::abs(a - static_cast<float>(ci) * du);
        const float farU = du - std::abs(a - static_cast<float>(ci + 1) * du);
        const float nearV = dv - std::abs(b - static_cast<float>(ri) * dv);
        const float farV = dv - std::abs(b - static_cast<float>(ri + 1) * dv);
        const float cell = du * dv;
        const float w00 = nearU * nearV / cell;
        const float w01 = nearU * farV / cell;
        const float w10 = farU * nearV / cell;
        const float w11 = farU * farV / cell;
        // In the weight names the first digit steps the column and the second the row, so w01
        // belongs to row ri + 1 of column ci.
        to[i].u = w00 * row(ri, ci) + w01 * row(ri + 1, ci) + w10 * row(ri, ci + 1) + w11 * row(ri + 1, ci + 1);
        to[i].v =
            w00 * column(ci, ri) + w01 * column(ci, ri + 1) + w10 * column(ci + 1, ri) + w11 * column(ci + 1, ri + 1);
    }
    destination.invalidateRange(0, count);
}

void ChordLengthParameterization::invertChordLengthMapping(int width, int height, float margin, MeshAttributes& target)
{
    if (!measured())
        return;
    // The product is formed in long long so that a large width and height cannot overflow int
    // before the comparison.
    if (target.getNumComponents() != 2 || width < 1 || height < 1 ||
        static_cast<long long>(width) * height != target.getNumElements())
        throw std::invalid_argument(
            "kpGeom::ChordLengthParameterization::invertChordLengthMapping: target must hold two floats for each "
            "of width x height pixels");
    MeshScanConverter converter(width, height, margin);
    converter.setPointSampleCB(&ChordLengthParameterization::pointSamplerCB, this);
    // target_, imageWidth_ and corners_ carry what pointSampler needs, because the callback
    // receives just a pixel and two weights. Pixels it is not called for keep their previous
    // contents.
    target_ = &target;
    imageWidth_ = width;

    const float du = columns_ >= 2 ? (uMax_ - uMin_) / static_cast<float>(columns_ - 1) : 0;
    const float dv = rows_ >= 2 ? (vMax_ - vMin_) / static_cast<float>(rows_ - 1) : 0;
    // A grid vertex is placed at its chord lengths, while its original parameters travel
    // separately in corners_.
    auto chordPoint = [&](int r, int c) { return MeshVertex {row(r, c), column(c, r), 1.0f}; };
    auto scan = [&](int r0, int c0, int r1, int c1, int r2, int c2) {
        const int corners[3][2] = {{r0, c0}, {r1, c1}, {r2, c2}};
        // The corners must be stored in the same order as the points passed to scanTriangle, and
        // before that call, or the weights would blend the wrong parameters.
        for (int k = 0; k < 3; ++k) {
            corners_[k][0] = uMin_ + static_cast<float>(corners[k][1]) * du;
            corners_[k][1] = vMin_ + static_cast<float>(corners[k][0]) * dv;
        }
        converter.scanTriangle(chordPoint(r0, c0), chordPoint(r1, c1), chordPoint(r2, c2));
    };
    for (int r = 1; r < rows_; ++r)
        for (int c = 1; c < columns_; ++c) {
            // The cell is split along the diagonal from (r, c - 1) to (r - 1, c), which both
            // triangles share.
            scan(r - 1, c - 1, r, c - 1, r - 1, c);
            scan(r, c, r, c - 1, r - 1, c);
        }
    target.invalidateRange(0, target.getNumElements());
    target_ = nullptr;
}

void ChordLengthParameterization::pointSamplerCB(void* object, int x, int y, float u, float v)
{
    static_cast<ChordLengthParameterization*>(object)->pointSampler(x, y, u, v);
}

void ChordLengthParameterization::pointSampler(int x, int y, float s, float t)
{
    float* value = target_->element(y * imageWidth_ + x);
    // s and t weigh the second and third corners, leaving the rest to the first. With s = t = 0.25
    // and corner u values 0, 0 and 0.5, the stored u is 0.125.
    const float r = 1 - s - t;
    value[0] = r * corners_[0][0] + s * corners_[1][0] + t * corners_[2][0];
    value[1] = r * corners_[0][1] + s * corners_[1][1] + t * corners_[2][1];
}

// Finds the longest row and the longest column as plain lengths, not divided by anything. A
// direction with fewer than two vertices per line yields 0.
void measureMaximumChordLengths(const GridMesh& grid, float& longestRow, float& longestColumn)
{
    longestRow = 0;
    longestColumn = 0;
    const int columns = grid.getNumColumns();
    const int rows = grid.getNumRows();
    const MeshVertex* vertices = grid.getVertices();
    for (int r = 0; r < rows; ++r) {
        float length = 0;
        for (int c = 1; c < columns; ++c)
            length += gridDistance(vertices, grid.index(r, c - 1), grid.index(r, c));
        if (length > longestRow)
            longestRow = length;
    }
    for (int c = 0; c < columns; ++c) {
        float length = 0;
        for (int r = 1; r < rows; ++r)
            length += gridDistance(vertices, grid.index(r - 1, c), grid.index(r, c));
        if (length > longestColumn)
            longestColumn = length;
    }
}

void createUniformParameterization(
    GridMesh& grid, const kpString::CString& name, const kpLinear::Range2d& range, double margin)
{
    float uLow = inwardFloat(range.min().x, true);
    float vLow = inwardFloat(range.min().y, true);
    float uHigh = inwardFloat(range.max().x, false);
    float vHigh = inwardFloat(range.max().y, false);
    const int columns = grid.getNumColumns();
    const int rows = grid.getNumRows();
    // The inset in parameter units: `margin` cells of a range split into the cells plus a margin on each side.
    auto inset = [margin](float low, float high, int count) {
        // With 3 vertices, a margin of 0.5 and a range of 0 to 1 there are 2 + 1 = 3 cells, so the
        // inset is 1/6 and the vertices land at 1/6, 1/2 and 5/6. One vertex with no margin makes
        // zero cells, hence the test.
        const double cells = (count - 1) + 2 * margin;
        return cells != 0 ? static_cast<float>((static_cast<double>(high) - low) / cells * margin) : 0.0f;
    };
    const float mu = inset(uLow, uHigh, columns);
    const float mv = inset(vLow, vHigh, rows);
    uLow += mu;
    uHigh -= mu;
    vLow += mv;
    vHigh -= mv;

    MeshAttributes& channel = grid.allocAttributes(name, 2);
    MeshUV* uvs = channel.asMeshUV();
    for (int j = 0; j < rows; ++j) {
        // A single row has no span to divide by, so it sits at the low end of the inset range.
        const float t = rows >= 2 ? static_cast<float>(j) / static_cast<float>(rows - 1) : 0.0f;
        for (int i = 0; i < columns; ++i) {
            const float s = columns >= 2 ? static_cast<float>(i) / static_cast<float>(columns - 1) : 0.0f;
            uvs[grid.index(j, i)] = {(1 - s) * uLow + s * uHigh, (1 - t) * vLow + t * vHigh};
        }
    }
    channel.invalidateRange(0, channel.getNumElements());
}

} // namespace kpGeom
