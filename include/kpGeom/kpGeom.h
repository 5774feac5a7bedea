#pragma once

// Every public header of the library. A host may include this, or only the header of its topic.

// Geometry kernel: intersections, planar geometry, polylines, numerics, spatial queries
#include <kpGeom/kernel/BoxIntersect.h>
#include <kpGeom/kernel/CirclePlaneIntersect.h>
#include <kpGeom/kernel/ConvexHull2d.h>
#include <kpGeom/kernel/DepthFirstWalk.h>
#include <kpGeom/kernel/FltInterpolate2D.h>
#include <kpGeom/kernel/FrustumIntersect.h>
#include <kpGeom/kernel/HammersleySequence.h>
#include <kpGeom/kernel/Interpolate2D.h>
#include <kpGeom/kernel/InterpolateAlg.h>
#include <kpGeom/kernel/MergeSegments.h>
#include <kpGeom/kernel/MinAreaBound.h>
#include <kpGeom/kernel/OctreeClosestIt.h>
#include <kpGeom/kernel/OctreeIterators.h>
#include <kpGeom/kernel/PlaneFit.h>
#include <kpGeom/kernel/PointInPolygon.h>
#include <kpGeom/kernel/PointInSector.h>
#include <kpGeom/kernel/PointInTriangle.h>
#include <kpGeom/kernel/PolygonIntersection.h>
#include <kpGeom/kernel/PolygonTriangulation.h>
#include <kpGeom/kernel/PolylineBBoxCache.h>
#include <kpGeom/kernel/PolylineDecimate.h>
#include <kpGeom/kernel/PolylineIntersectPt.h>
#include <kpGeom/kernel/PolylineOverlap.h>
#include <kpGeom/kernel/PolylineProjectPt.h>
#include <kpGeom/kernel/PolylineTransform.h>
#include <kpGeom/kernel/QuadRay.h>
#include <kpGeom/kernel/QuadRayTracer.h>
#include <kpGeom/kernel/Ray.h>
#include <kpGeom/kernel/RayTracer.h>
#include <kpGeom/kernel/SceneBoundingBox.h>
#include <kpGeom/kernel/SegmentPolygon.h>
#include <kpGeom/kernel/Smooth2D.h>
#include <kpGeom/kernel/SmoothInterpolate2D.h>
#include <kpGeom/kernel/Sphere.h>
#include <kpGeom/kernel/SphereSampling.h>
#include <kpGeom/kernel/TriangleIntersect.h>

// Mesh core: derived structures, edits, the half-edge road, partitions, primitives
#include <kpGeom/core/Adjacency.h>
#include <kpGeom/core/BoundaryLoops.h>
#include <kpGeom/core/Components.h>
#include <kpGeom/core/Cotangents.h>
#include <kpGeom/core/FaceMapPartition.h>
#include <kpGeom/core/LineIterators.h>
#include <kpGeom/core/LinePrimitives.h>
#include <kpGeom/core/MeshArea.h>
#include <kpGeom/core/MeshBoundingBox.h>
#include <kpGeom/core/MeshCache.h>
#include <kpGeom/core/MeshCompact.h>
#include <kpGeom/core/MeshConcatenate.h>
#include <kpGeom/core/MeshConvertRep.h>
#include <kpGeom/core/MeshCoordInterpolate.h>
#include <kpGeom/core/MeshDeleteSelected.h>
#include <kpGeom/core/MeshExtract.h>
#include <kpGeom/core/MeshLongestEdge.h>
#include <kpGeom/core/MeshMerge.h>
#include <kpGeom/core/MeshModifyRep.h>
#include <kpGeom/core/MeshNormals.h>
#include <kpGeom/core/MeshPartition.h>
#include <kpGeom/core/MeshPlacement.h>
#include <kpGeom/core/MeshSelect.h>
#include <kpGeom/core/MeshSwap.h>
#include <kpGeom/core/MeshTransform.h>
#include <kpGeom/core/MeshTriangulate.h>
#include <kpGeom/core/MeshWinding.h>
#include <kpGeom/core/OctreePartition.h>
#include <kpGeom/core/PolygonalPartition.h>
#include <kpGeom/core/StripOrder.h>
#include <kpGeom/core/SubsetMembership.h>
#include <kpGeom/core/SurfacePrimitives.h>
#include <kpGeom/core/TopoMeshChains.h>
#include <kpGeom/core/TopoMeshConversion.h>
#include <kpGeom/core/TopoMeshEdgeSplit.h>
#include <kpGeom/core/TopoMeshExtrude.h>
#include <kpGeom/core/TopoMeshFaceDeletion.h>
#include <kpGeom/core/TopoMeshMirror.h>
#include <kpGeom/core/TopoMeshNeighbourhood.h>
#include <kpGeom/core/TopoMeshPaveImprintBoundary.h>
#include <kpGeom/core/TopoMeshPrimitives.h>
#include <kpGeom/core/TopoMeshSplit.h>
#include <kpGeom/core/TopoMeshVtr.h>
#include <kpGeom/core/TriangleIterators.h>
#include <kpGeom/core/TriangleUtilities.h>

// Checks, repair, queries, measures and view space
#include <kpGeom/analysis/LineClip.h>
#include <kpGeom/analysis/MeshCharacteristics.h>
#include <kpGeom/analysis/MeshCircleIntersect.h>
#include <kpGeom/analysis/MeshClosestPoint.h>
#include <kpGeom/analysis/MeshClosestPtOnLine.h>
#include <kpGeom/analysis/MeshCurvature.h>
#include <kpGeom/analysis/MeshDeviation.h>
#include <kpGeom/analysis/MeshDihedralAngles.h>
#include <kpGeom/analysis/MeshDuplicateTris.h>
#include <kpGeom/analysis/MeshIntersect.h>
#include <kpGeom/analysis/MeshManifold.h>
#include <kpGeom/analysis/MeshMassCalculator.h>
#include <kpGeom/analysis/MeshOrient.h>
#include <kpGeom/analysis/MeshPtInside.h>
#include <kpGeom/analysis/MeshRepair.h>
#include <kpGeom/analysis/MeshShortestPath.h>
#include <kpGeom/analysis/MeshTriStrip.h>
#include <kpGeom/analysis/MeshVerify.h>
#include <kpGeom/analysis/ScanConverter.h>
#include <kpGeom/analysis/ScreenPick.h>
#include <kpGeom/analysis/ViewClip.h>

// Surface processing: the sparse solver, decimation, hole filling, smoothing, subdivision, offsets, UVs
#include <kpGeom/surface/BoundaryMakeConvex.h>
#include <kpGeom/surface/CatmullClark.h>
#include <kpGeom/surface/ChartPacking.h>
#include <kpGeom/surface/ConjugateGradient.h>
#include <kpGeom/surface/CutRegion.h>
#include <kpGeom/surface/CutSurface.h>
#include <kpGeom/surface/DeformDiffusion.h>
#include <kpGeom/surface/GridParameterization.h>
#include <kpGeom/surface/HoleFill.h>
#include <kpGeom/surface/MeshEdgeSwapper.h>
#include <kpGeom/surface/MeshOffset.h>
#include <kpGeom/surface/MeshReduce.h>
#include <kpGeom/surface/MeshSmooth.h>
#include <kpGeom/surface/ReparameterizeMesh.h>
#include <kpGeom/surface/SparseMatrix.h>

// Curves on meshes: cutting, line topology and stitching, collars, silhouettes
#include <kpGeom/curves/LineConversion.h>
#include <kpGeom/curves/MeshCollar.h>
#include <kpGeom/curves/MeshCurveTopology.h>
#include <kpGeom/curves/MeshCut.h>
#include <kpGeom/curves/MeshLineProximity.h>
#include <kpGeom/curves/MeshLineTopology.h>
#include <kpGeom/curves/MeshSilhouette.h>
#include <kpGeom/curves/MeshStitch.h>
#include <kpGeom/curves/MeshStitchSeam.h>

// Mesh files: OBJ, MTL and plain text
#include <kpGeom/io/MeshObjFile.h>
#include <kpGeom/io/MeshObjMaterial.h>
#include <kpGeom/io/ObjStreamReader.h>
#include <kpGeom/io/ObjUnits.h>
#include <kpGeom/io/ObjWriter.h>
#include <kpGeom/io/PlainTextMesh.h>
