#pragma once
// The one include of the Windows headers. The build defines these for the whole
// library; the guards keep a file that is compiled elsewhere (the stand-in terminal's
// Windows part) on the same settings.

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>
