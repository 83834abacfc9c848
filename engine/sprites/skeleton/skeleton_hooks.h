// Fills the instance core's skeleton hooks (creation, copy, destruction and
// frames of an instance's skeleton) and the skeleton collision tests.
#pragma once

void Skeleton_Install();
