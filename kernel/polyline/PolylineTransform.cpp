/*
 * Multiplies each vertex's point by the matrix in place, calling modified() only after the last
 * write.
 */
#include <kpGeom/kernel/PolylineTransform.h>

namespace kpGeom {

void polylineTransform(Polyline& polyline, const kpLinear::AffineMatrix& transform)
{
    for (int i = 0; i < polyline.getNumVertices(); ++i) {
        kpLinear::Point& point = polyline.getVertex(i).point;
        point = point * transform;
    }
    polyline.modified();
}

} // namespace kpGeom
