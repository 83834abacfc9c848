// Registration of the HTTP builtins (with the file family).
#pragma once

void InitHttpFunctions();
