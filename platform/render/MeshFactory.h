#pragma once
// Procedural meshes for the tower and the ball. Every mesh has outward normals and
// counter-clockwise front faces. The y axis is up; angles are in degrees, measured from +x
// towards +z about the y axis.

#include <memory>
#include <vector>

#include "platform/render/Mesh.h"

namespace Engine::MeshFactory {

struct RingSegmentShape {
  float innerRadius = 0.6f;
  float outerRadius = 1.5f;
  float height = 0.25f;       // centred on y = 0
  float startAngle = 0.0f;
  float sweepAngle = 30.0f;   // 360 closes the ring (no cut faces)
  int tessellation = 6;       // steps along the arc
  // When true the vertices are moved so the segment's centre is the mesh origin and
  // Mesh::localCenter holds where that centre sits in ring space (place the segment's object
  // there; its flying and tumbling then turn about its own middle).
  bool recenter = false;
};

// An annular ring segment with top, bottom, inner, outer and both cut faces.
std::shared_ptr<Mesh> RingSegment(const RingSegmentShape& shape);
// An upright cylinder centred on the origin, with caps.
std::shared_ptr<Mesh> Cylinder(float radius, float height, int sides = 24);
// A UV sphere.
std::shared_ptr<Mesh> Sphere(float radius, int longitudeSteps = 24, int latitudeSteps = 16);
// The ball broken into longitude x latitude chunks. Each chunk is a closed solid (its patch of
// the surface plus walls down to the centre), recentred on its own middle; localCenter is where
// it sits in the ball's space.
std::vector<std::shared_ptr<Mesh>> BrokenSphere(float radius, int longitudeCells = 6, int latitudeCells = 3,
                                                int stepsPerCell = 4);
// A unit quad in the xy plane (-0.5..0.5), facing +z, uv 0..1.
std::shared_ptr<Mesh> Quad();

}  // namespace Engine::MeshFactory
