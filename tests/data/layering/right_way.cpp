// Built against the display module alone: the script module sits below it, so this
// include is found.
#include "script/ScriptBlock.h"
