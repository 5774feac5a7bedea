#pragma once

#include <kp/Export.h>
#include <kpLinear/Line.h>
#include <kpLinear/Point.h>
#include <kpMesh/MeshTypes.h>

// Rasterisers of geometry in the unit square [0, 1] x [0, 1] (the x and y of `MeshVertex` values, such as UVs or
// normalised screen coordinates) onto a grid of width x height pixels. Each reports pixels to a plain callback,
// synchronously, in a fixed order; reported pixels lie in [0, maxX] x [0, maxY] unless said otherwise. Input that
// is not finite reports nothing, and huge coordinates are clamped to the grid, never converted to int as such.
// A converter is used by one thread at a time.

namespace kpGeom {

/// The grid and its two mappings. Pixel (i, j) samples the point ((i + margin) / (maxX + 2 margin),
/// (j + margin) / (maxY + 2 margin)): with margin 0 pixel 0 samples at 0 and pixel maxX at 1, a positive margin
/// pulls all samples inwards. A coordinate t lies in pixel (int)((maxX + 0.999) t), so t = 1 falls in pixel maxX.
/// A grid one pixel wide (or high) without margin has no sample point on that axis (not a number), but its
/// pixel positions are those of any other grid.
class KPGEOM_API ScanConverterBase {
public:
    /// @throws std::invalid_argument when width or height is below 1
    ScanConverterBase(int width, int height, float margin);

    /// The sample point of pixel (i, j).
    kpLinear::Point2Flt toRealSpace(int i, int j) const
    {
        return {float(i) * stepX_ + offsetX_, float(j) * stepY_ + offsetY_};
    }
    /// The pixel position of x (or y) coordinate t, before truncation; the margin plays no part.
    float toPixelPositionX(float t) const { return (float(maxX_) + 0.999f) * t; }
    float toPixelPositionY(float t) const { return (float(maxY_) + 0.999f) * t; }

    /// The last pixel column and row: width - 1 and height - 1.
    int getMaxX() const { return maxX_; }
    int getMaxY() const { return maxY_; }

protected:
    // For the converters that sample: throws std::invalid_argument, naming `converter`, unless the sample points
    // of the grid lie apart in both axes.
    void requireSamplePoints(const char* converter) const;

    int maxX_;
    int maxY_;
    float offsetX_;
    float offsetY_;
    float stepX_;
    float stepY_;
};

/// Fills triangles: every pixel whose sample point lies in the closed triangle is reported with the barycentric
/// weights (u, v) of corners b and c at that point. `scanTriangle` judges a sample by its weights in float, so that
/// the samples of an edge are in even where the rounding of their coordinates puts them a little off it: the unit
/// right triangle on 11 x 11 pixels covers the 66 with column + row <= 10. The corner order given decides u and v;
/// the scan itself runs
/// over the corners sorted by y. A triangle meets each row in one run, so a row ends at its first outside pixel
/// after an inside one. Cost: the pixels of the triangle's pixel box, at most.
class KPGEOM_API MeshScanConverter : public ScanConverterBase {
public:
    using PointSampleCB = void (*)(void* data, int x, int y, float u, float v);
    using TriangleCB = void (*)(void* data, int columns, int rows);

    /// Seven values a caller computes once per triangle (a, b, c) for `scanPrecomputedTriangle`: the edge value of
    /// the whole triangle, (b.x - a.x)(c.y - a.y) - (b.y - a.y)(c.x - a.x), positive for the orientation in which
    /// the edge values are non-negative inside; then how much the edge values of a-b, b-c and c-a grow from one
    /// pixel column to the next, and from one row to the next.
    struct PrecomputedTriangleData {
        double denominator;
        double columnAB, columnBC, columnCA;
        double rowAB, rowBC, rowCA;
    };

    /// @throws std::invalid_argument when width or height is below 1, or when a grid one pixel wide or high has no
    ///         margin, which leaves it without sample points
    MeshScanConverter(int width, int height, float margin) : ScanConverterBase(width, height, margin)
    {
        requireSamplePoints("MeshScanConverter");
    }

    /// The per-pixel callback; it must be set before any triangle is scanned.
    void setPointSampleCB(PointSampleCB callback, void* data)
    {
        pointCB_ = callback;
        pointData_ = data;
    }
    /// The optional per-triangle callback, called with the size of the pixel box before the pixels.
    void setTriangleCB(TriangleCB callback, void* data)
    {
        triangleCB_ = callback;
        triangleData_ = data;
    }

    /// Reports the pixels of the triangle (inclusive of its edges; none for a triangle without area) and returns
    /// their number. A triangle entirely outside the unit square reports nothing and returns 0.
    int scanTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c);
    /// The same from incrementally updated edge values: a pixel is inside when all three are non-negative, its
    /// weights are (c-a value, a-b value) / denominator. With `markCorners` each corner is first reported at its
    /// own pixel, unclamped, with the weights (0, 0), (1, 0), (0, 1), even for a rejected triangle (a corner whose
    /// pixel is not representable is not marked); these marks are not counted.
    int scanPrecomputedTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, bool markCorners,
        const PrecomputedTriangleData& data);

private:
    bool sortAndBound(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c);
    int scanSpan(const kpLinear::Point2Flt& a, const kpLinear::Point2Flt& b, const kpLinear::Point2Flt& c, int first,
        int last, int row);
    int scanPrecomputedLine(
        int first, int last, int row, double eAB, double eBC, double eCA, const PrecomputedTriangleData& data);

    kpLinear::Point2Flt sorted_[3] {};
    PointSampleCB pointCB_ = nullptr;
    void* pointData_ = nullptr;
    TriangleCB triangleCB_ = nullptr;
    void* triangleData_ = nullptr;
};

/// Reports the pixel of a point, or with complex sampling a footprint of three pixels: the point's pixel, its
/// neighbour column and its neighbour row on the sides of the pixel's centre where the point lies.
class KPGEOM_API PointScanConverter : public ScanConverterBase {
public:
    using PixelCB = void (*)(void* data, int x, int y);
    using ComplexPixelCB = void (*)(void* data, int* const xs, int* const ys);

    /// `callback` must not be null. Any grid of at least one pixel will do, one pixel without margin too.
    /// @throws std::invalid_argument when width or height is below 1
    PointScanConverter(int width, int height, float margin, PixelCB callback, void* data)
        : ScanConverterBase(width, height, margin), pixelCB_(callback), data_(data)
    {
    }

    /// From then on `scanPoint` reports footprints; null returns to single pixels.
    void useComplexSampling(ComplexPixelCB callback) { complexCB_ = callback; }

    /// Without complex sampling reports the point's pixel, unclamped (nothing when it is not representable).
    /// With it reports (neighbour column, row), (column, neighbour row), (column, row), or nothing when a
    /// neighbour lies outside the grid.
    void scanPoint(const MeshVertex& p);

private:
    PixelCB pixelCB_;
    ComplexPixelCB complexCB_ = nullptr;
    void* data_;
};

/// Walks a segment from the pixel of its first point to the pixel of its second (both clamped to the grid) and
/// reports each pixel with the parameter t in [0, 1] of its sample point on the segment, and whether the walk
/// runs from the second point to the first. The simple walk reports one pixel per step; with complex sampling
/// the precise walk reports two, the walk's pixel and its neighbour across the line (nothing for a step whose
/// neighbour lies outside the grid). Cost: the pixels of the longer axis.
class KPGEOM_API LineScanConverter : public ScanConverterBase {
public:
    using PixelCB = void (*)(void* data, int x, int y, double t, bool reversed);
    using ComplexPixelCB = void (*)(void* data, int* const xs, int* const ys, double t, bool reversed);

    /// `callback` must not be null.
    /// @throws std::invalid_argument when width or height is below 1, or when a grid one pixel wide or high has no
    ///         margin, which leaves it without sample points
    LineScanConverter(int width, int height, float margin, PixelCB callback, void* data)
        : ScanConverterBase(width, height, margin), pixelCB_(callback), data_(data)
    {
        requireSamplePoints("LineScanConverter");
    }

    /// From then on `scanLine` uses the precise walk; null returns to the simple walk.
    void useComplexSampling(ComplexPixelCB callback) { complexCB_ = callback; }

    /// Walks the segment from `a` to `b` as the class says; nothing when an end is not finite.
    void scanLine(const MeshVertex& a, const MeshVertex& b);

private:
    double parameterOf(int x, int y) const;
    void bresenhamsSimple(int x0, int y0, int x1, int y1);
    void bresenhamsPrecise(int x0, int y0, int x1, int y1);
    void getChangeSteps(
        int major, int minor, bool steep, bool reversed, float& majorStep, float& minorStep, float& offset) const;

    kpLinear::ParamLine2 segment_;
    PixelCB pixelCB_;
    ComplexPixelCB complexCB_ = nullptr;
    void* data_;
};

} // namespace kpGeom
