// Fills the instance core's skeleton hooks (creation, copy, destruction and
// frames of an instance's skeleton), the skeleton collision tests and the
// atlas pages a texture group lists.
#pragma once

void Skeleton_Install();
