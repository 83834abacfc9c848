// Script bindings of the collision and position queries and of the pure
// geometry builtins. The game family's registration interleaves these
// groups with the motion, instance and room builtins, so each group
// registers on its own, in its own fixed order:
//   place:      place_free, place_empty, place_meeting
//   distance:   distance_to_point, distance_to_object
//   shapes:     collision_point, collision_point_list, collision_rectangle,
//               collision_rectangle_list, collision_circle, collision_circle_list,
//               collision_ellipse, collision_ellipse_list, collision_line,
//               collision_line_list
//   instances:  instance_position, instance_position_list, instance_nearest,
//               instance_furthest, instance_place, instance_place_list
//   position:   position_empty, position_meeting
//   geometry:   point_in_rectangle, point_in_triangle, point_in_circle,
//               rectangle_in_rectangle, rectangle_in_triangle, rectangle_in_circle
#pragma once

void CollisionBuiltins_RegisterPlace();
void CollisionBuiltins_RegisterDistance();
void CollisionBuiltins_RegisterShapes();
void CollisionBuiltins_RegisterInstances();
void CollisionBuiltins_RegisterPosition();
void GeometryBuiltins_Register();

// Every group above, in the order the game family registers them.
void InitCollisionFunctions();
