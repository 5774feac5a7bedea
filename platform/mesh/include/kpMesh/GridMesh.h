#pragma once

#include <kp/Export.h>
#include <kpMesh/PointMesh.h>

#include <cassert>

namespace kpGeom {

/// A structured grid of vertices in rows: vertex (row r, column c) is vertex r × columns + c, with the named
/// channels of a `PointMesh`. The vertex count must stay columns × rows: a grid is not resized.
class KPGEOM_API GridMesh : public PointMesh {
public:
    /// A grid of `columns` vertices per row and `rows` rows, all positions zero.
    /// @throws std::invalid_argument for a negative size, std::length_error when the count does not fit an int
    GridMesh(int columns = 0, int rows = 0);
    GridMesh(const GridMesh& other) = default;
    GridMesh& operator=(const GridMesh& other) = default;
    ~GridMesh() override;

    /// The number of vertices per row.
    int getNumColumns() const { return columns_; }
    int getNumRows() const { return rows_; }
    /// The index of the vertex in row `row` and column `column`.
    int index(int row, int column) const
    {
        assert(row >= 0 && row < rows_ && column >= 0 && column < columns_);
        return row * columns_ + column;
    }

private:
    int columns_ = 0;
    int rows_ = 0;
};

} // namespace kpGeom
