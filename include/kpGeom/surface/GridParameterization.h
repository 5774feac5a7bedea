#pragma once

#include <kp/Export.h>
#include <kp/Vector.h>
#include <kpLinear/Range.h>
#include <kpMesh/GridMesh.h>
#include <kpMesh/MeshAttributes.h>
#include <kpString/CString.h>

// Texture coordinates of a structured grid of vertices (`GridMesh`): spread evenly over a rectangle, or by the
// lengths of the grid lines (chord lengths), so that equal steps in a parameter are equal distances on the
// surface along each row and column.
//
// A grid with fewer than two rows or two columns has no cell: its chord-length mapping is the plain linear map
// of the range onto the unit square, its inverse mapping draws nothing, and its uniform parameters put the one
// row or column at the low side of the range.

namespace kpGeom {

/// The chord lengths of a grid and the maps between uniform and chord-length parameters.
///
/// A parameter (u, v) of the range given to `measureChordLengths` names a point of the grid's cells: the range
/// is split evenly into columns - 1 by rows - 1 cells. Its chord-length parameter is, along each row and column,
/// the length of the grid line up to that point over the length of the whole line, interpolated bilinearly
/// inside a cell. Copies hold their own tables.
class KPGEOM_API ChordLengthParameterization {
public:
    /// "ChordLengthUVs": the name callers give a channel of chord-length texture coordinates.
    static const kpString::CString attrName;

    ChordLengthParameterization() = default;

    /// Measures the cumulative length along every row and every column of `grid`, in float, each divided by the
    /// total length of its line; a line shorter than `kpLinear::epsilonTolFlt` keeps its raw lengths. `range` is
    /// the rectangle of uniform parameters that the grid spans, kept as floats. Replaces any earlier measurement.
    /// Linear in the grid.
    void measureChordLengths(const GridMesh& grid, const kpLinear::Range2d& range);

    /// Writes into `destination` the chord-length parameter of every texture coordinate of `source`. A
    /// coordinate outside the range maps linearly, range onto unit square, and may fall outside it; with a range
    /// of zero width or height the coordinates are copied unchanged. Nothing happens before a measurement, when
    /// either channel has no two components or `source` has no element.
    /// @throws std::invalid_argument if `destination` has fewer elements than `source`
    void createChordLengthMapping(const MeshAttributes& source, MeshAttributes& destination) const;

    /// Draws the inverse map into the `width` × `height` image `target` (two floats per pixel, pixel (x, y) at
    /// element y × width + x): every pixel whose sample point (see `MeshScanConverter`, with `margin`) lies in a
    /// cell of the grid in chord-length space receives the uniform parameter there. Pixels outside every cell
    /// keep their values. Nothing happens before a measurement. Linear in the pixels and the cells.
    /// @throws std::invalid_argument if `target` does not have two components and width × height elements, or
    ///         for a size the scan converter refuses
    void invertChordLengthMapping(int width, int height, float margin, MeshAttributes& target);

    /// The scan converter's point callback: `object` is the parameterization that is drawing.
    static void pointSamplerCB(void* object, int x, int y, float u, float v);

private:
    void pointSampler(int x, int y, float s, float t);
    bool measured() const { return !rowTable_.empty(); }
    float row(int r, int c) const { return rowTable_[r * columns_ + c]; }
    float column(int c, int r) const { return columnTable_[c * rows_ + r]; }

    int columns_ = 0;
    int rows_ = 0;
    float uMin_ = 0, uMax_ = 0, vMin_ = 0, vMax_ = 0;
    // Entry (r, c) at r × columns + c: the length from column 0 to column c along row r over the row's length.
    kp::vector<float> rowTable_;
    // Entry (c, r) at c × rows + r: the length from row 0 to row r along column c over the column's length.
    kp::vector<float> columnTable_;
    // The image and the corner parameters of the triangle being drawn by `invertChordLengthMapping`.
    MeshAttributes* target_ = nullptr;
    int imageWidth_ = 0;
    float corners_[3][2] = {};
};

/// The longest total length of a row of `grid` into `longestRow` and of a column into `longestColumn`, the sums
/// of the float distances between neighbours along each line; 0 for a grid without such lines.
KPGEOM_API void measureMaximumChordLengths(const GridMesh& grid, float& longestRow, float& longestColumn);

/// Gives `grid` a two-float channel `name` (made, or replaced when it has another width) of uniform parameters:
/// column i and row j get the point i / (columns - 1), j / (rows - 1) of the range, after the range has been
/// rounded inward to floats and then inset by `margin` cells on each side (a cell being the range over
/// columns - 1 + 2 × margin, likewise for rows). Linear in the grid.
KPGEOM_API void createUniformParameterization(
    GridMesh& grid, const kpString::CString& name, const kpLinear::Range2d& range, double margin);

} // namespace kpGeom
