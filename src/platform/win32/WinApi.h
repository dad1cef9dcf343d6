#pragma once
// The Windows API for the backend's sources, without the macros that would
// rename the framework's own MessageBox and the resources' LoadString.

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
