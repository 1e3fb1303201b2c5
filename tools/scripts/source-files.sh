#!/usr/bin/env bash
# Prints the tracked C and C++ sources and headers that follow the project's style,
# one a line, relative to the top of the repository. Code kept as another project
# wrote it would sit under a third_party/ or vendor/ folder and is left out, so its
# upstream form stays comparable; lua/LuaPatterns.cpp is Lua's matcher rewritten in
# this project's style and is checked like the rest.
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' ':!:**/third_party/**' ':!:**/vendor/**' ':!:third_party/**' ':!:vendor/**'
