// The 3D reconstruction benchmark's scene: a few textured objects on a textured floor, seen by a
// camera walking round them at 25 frames a second: slow for 4 s, at rest for 2.4 s, then fast.
#include "colors.inc"
#include "textures.inc"
#include "stones.inc"
#declare F = frame_number;
// Degrees round the scene by frame: 10 over the slow 100 frames, none over the next 60, then
// 330 over the last 140.
#declare A = (F < 100 ? F * 0.1 : (F < 160 ? 10 : 10 + (F - 160) * 330 / 140));
camera {
  location <6 * sin(radians(A)), 2.2, -6 * cos(radians(A))>
  look_at <0, 0.6, 0>
  angle 60
}
light_source { <10, 15, -10> color White }
light_source { <-10, 8, 5> color rgb 0.5 }
plane { y, 0 texture { T_Stone10 scale 2 } }
box { <-1, 0, -1>, <1, 1.4, 1> texture { T_Stone21 scale 0.6 } }
sphere { <2.2, 0.7, 0.5>, 0.7 texture { pigment { granite color_map { [0 Red] [0.5 Yellow] [1 Blue] } scale 0.4 } } }
cylinder { <-2.4, 0, 0.8>, <-2.4, 1.8, 0.8>, 0.45 texture { pigment { agate scale 0.3 } } }
box { <0.5, 0, -2.8>, <1.5, 0.6, -2.0> texture { pigment { checker color White color Black scale 0.2 } } }
box { <-2.6, 0, -2.4>, <-1.4, 0.9, -1.6> texture { pigment { bozo color_map { [0 Green] [1 White] } scale 0.15 } } }
sphere { <-0.5, 0.35, 2.6>, 0.35 texture { pigment { marble turbulence 1 color_map { [0 Black] [1 Orange] } scale 0.3 } } }
