// The error handling libjpeg is given by the engine's JPEG decoder and encoder:
// libjpeg's own error exit ends the process, so its errors jump back to the
// caller's setjmp with the message kept, and its warnings are dropped.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace quorvel {

struct SJpegErrors {
    jpeg_error_mgr base;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];

    // Makes this the error manager of cinfo (before its create call).
    void Install(jpeg_common_struct& cinfo)
    {
        cinfo.err = jpeg_std_error(&base);
        base.error_exit = &SJpegErrors::Exit;
        base.emit_message = [](j_common_ptr, int) {};
        message[0] = 0;
    }

private:
    static void Exit(j_common_ptr cinfo)
    {
        auto* errors = reinterpret_cast<SJpegErrors*>(cinfo->err);
        (*cinfo->err->format_message)(cinfo, errors->message);
        longjmp(errors->jump, 1);
    }
};

} // namespace quorvel
