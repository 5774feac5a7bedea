#pragma once

#include <kpLinear/Point.h>

#include <cassert>
#include <type_traits>

// The element layouts of the arrays of an indexed mesh. Each is plain data, so arrays of them are copied as blocks
// and can be handed to a host or a graphics interface as they are: three floats per position or normal, two per
// texture coordinate, three ints per triangle, two per line.

namespace kpGeom {

/// A vertex position: three floats.
struct MeshVertex {
    float x, y, z;

    /// The position widened to doubles, as the algorithms compute with it.
    kpLinear::Point asPoint() const { return {x, y, z}; }

    /// Stores a double-precision point, rounded to the nearest floats.
    void set(const kpLinear::Point& p)
    {
        x = static_cast<float>(p.x);
        y = static_cast<float>(p.y);
        z = static_cast<float>(p.z);
    }
    void set(float px, float py, float pz)
    {
        x = px;
        y = py;
        z = pz;
    }

    float& operator[](int i)
    {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }
    float operator[](int i) const
    {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }

    friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};

/// A vertex normal: three floats, of unit length when computed, zero when unknown.
struct MeshNormal {
    float x, y, z;

    kpLinear::Vector asVector() const { return {x, y, z}; }
    void set(const kpLinear::Vector& v)
    {
        x = static_cast<float>(v.x);
        y = static_cast<float>(v.y);
        z = static_cast<float>(v.z);
    }

    float& operator[](int i)
    {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }
    float operator[](int i) const
    {
        assert(i >= 0 && i < 3);
        return i == 0 ? x : (i == 1 ? y : z);
    }

    friend bool operator==(const MeshNormal&, const MeshNormal&) = default;
};

/// A texture coordinate: two floats.
struct MeshUV {
    float u, v;

    friend bool operator==(const MeshUV&, const MeshUV&) = default;
};

/// A triangle: three vertex indices in winding order (counter-clockwise seen from the side it faces).
struct MeshTriangle {
    int v[3];

    int& operator[](int corner)
    {
        assert(corner >= 0 && corner < 3);
        return v[corner];
    }
    int operator[](int corner) const
    {
        assert(corner >= 0 && corner < 3);
        return v[corner];
    }

    friend bool operator==(const MeshTriangle&, const MeshTriangle&) = default;
};

/// A line segment between two vertices.
struct MeshLine {
    int v[2];

    int& operator[](int end)
    {
        assert(end == 0 || end == 1);
        return v[end];
    }
    int operator[](int end) const
    {
        assert(end == 0 || end == 1);
        return v[end];
    }

    friend bool operator==(const MeshLine&, const MeshLine&) = default;
};

// The arrays are read as flat floats and ints as well (a channel's `asFloat`, a host's buffers).
static_assert(sizeof(MeshVertex) == 3 * sizeof(float) && std::is_trivially_copyable_v<MeshVertex>);
static_assert(sizeof(MeshNormal) == 3 * sizeof(float) && std::is_trivially_copyable_v<MeshNormal>);
static_assert(sizeof(MeshUV) == 2 * sizeof(float) && std::is_trivially_copyable_v<MeshUV>);
static_assert(sizeof(MeshTriangle) == 3 * sizeof(int) && std::is_trivially_copyable_v<MeshTriangle>);
static_assert(sizeof(MeshLine) == 2 * sizeof(int) && std::is_trivially_copyable_v<MeshLine>);

} // namespace kpGeom
