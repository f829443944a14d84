// One-line messages of the graphics library on standard error, in order with the GS's own.
#include "api/report.h"

#include <cstdarg>
#include <cstdio>

#include "core/console.h"
#include "gs/gs.h"

namespace console::api {

void reportError(const char* format, ...) {
    theConsole().gs().drain();
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

}  // namespace console::api
