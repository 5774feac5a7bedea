/*
 * Makes a point mesh with one vertex per grid position, refusing impossible sizes before the base
 * class is constructed.
 */
#include <kpMesh/GridMesh.h>

#include <climits>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

int vertexCount(int columns, int rows)
{
    if (columns < 0 || rows < 0)
        throw std::invalid_argument(
            "GridMesh: a grid of " + std::to_string(columns) + " columns and " + std::to_string(rows) + " rows");
    // Dividing avoids the overflow being tested for, and rows > 0 guards the division. With 50000
    // rows, at most 42949 columns pass.
    if (rows > 0 && columns > INT_MAX / rows)
        throw std::length_error("GridMesh: " + std::to_string(columns) + " × " + std::to_string(rows) +
            " vertices do not fit an int count");
    return columns * rows;
}

} // namespace

GridMesh::GridMesh(int columns, int rows) : PointMesh(vertexCount(columns, rows)), columns_(columns), rows_(rows) { }

GridMesh::~GridMesh() = default;

} // namespace kpGeom
