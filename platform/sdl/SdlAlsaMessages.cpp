#include "platform/sdl/SdlAlsaMessages.h"

#include "base/ScriptLog.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace quorvel {

namespace {

// The signature of ALSA's error handler (alsa/error.h), which is not included
// here: the library is found at run time, like SDL finds it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void OnAlsaMessage(const char* file, int line, const char* function, int, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    CScriptLog::Instance().Write(3, std::string("ALSA: ") + (function ? function : "") + " (" + (file ? file : "") + ":"
                                        + std::to_string(line) + "): " + text);
}

} // namespace

void RouteAlsaMessagesToLog()
{
    // The library stays loaded for the run: SDL's own dlopen of the same name
    // then finds it with the handler in place.
    static void* const library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    auto set = reinterpret_cast<SetAlsaErrorHandler>(::dlsym(library, "snd_lib_error_set_handler"));
    if (set)
        set(&OnAlsaMessage);
}

} // namespace quorvel
