#pragma once
// Every Xlib header we use, in one place: Xlib defines the macro Status,
// which would otherwise turn our own Status type into int.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status
