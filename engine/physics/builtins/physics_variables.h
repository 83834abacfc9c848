// The phy_ instance variables: self's body read and written through the
// rows the Runner registers for them.
#pragma once

void PhysicsVariables_Install();
