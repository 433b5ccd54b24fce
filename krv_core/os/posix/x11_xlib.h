#pragma once
// The one include of Xlib in the OS layer. Xlib names its status type with a macro,
// Status, which would turn the layer's own Status into an int wherever it came later:
// the macro goes once Xlib's declarations have used it, and the code here writes int
// where Xlib means its status.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#undef Status
