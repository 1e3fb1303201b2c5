// Built against the display module alone: the interpreter sits above it, so this
// include must not be found.
#include "interpreter/MainScript.h"
