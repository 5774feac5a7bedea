#pragma once

namespace kpGeom {

/// The length unit of an OBJ file. Lengths in memory are centimetres: the reader multiplies the positions of a
/// file by the unit's factor, and the writer divides by it. A value outside the list reads and writes as
/// centimetres.
enum class ObjFileUnitsType {
    Millimeters = 0,
    Centimeters = 1,
    Inches = 2,
    Feet = 3,
    Meters = 4,
    Kilometers = 5,
    Miles = 6,
};

} // namespace kpGeom
