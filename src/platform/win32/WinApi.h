#pragma once
// The Windows API for the Windows sources, without the macros that would
// rename the framework's own MessageBox, the resources' LoadString and the
// chart canvas's DrawText (the A and W functions are called by name).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef MessageBox
#undef LoadString
#undef LoadIcon
#undef DrawText
