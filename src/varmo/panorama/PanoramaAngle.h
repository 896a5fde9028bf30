#pragma once

// The angle arithmetic every panorama camera, arrow and sync shares, in
// single precision as the callers compute their angles.
namespace varmo::panorama {

// The angle brought into [0, 2π] by whole turns; exactly 2π stays 2π, as
// does any angle already in range. Not-finite angles give 0.
float AbsRadian(float angle);
// The same in degrees: into [0, 360].
float AbsDegree(float angle);
// |a − b| when both angles have one sign, |a + b| otherwise.
float DiffRadian(float a, float b);

}  // namespace varmo::panorama
