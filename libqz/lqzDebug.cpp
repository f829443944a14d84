// The library's debug log and its reference count, one of each per process.
#include "lqzDebug.h"

#include <stdarg.h>
#include <stdio.h>

static const char kDebugFileName[] = "lqzScreencapDebug.txt";

static FILE* fpDebug = NULL;  // the log, or null while none is open
static long refNum = 0;       // objects created and not yet released

void lqzDebugAddRef(void) {
    refNum++;
    if (fpDebug == NULL) {
        fpDebug = fopen(kDebugFileName, "w");
        if (fpDebug == NULL) {
            fprintf(stderr, "Unable to open file '%s'\n", kDebugFileName);
        }
    }
}

void lqzDebugRelease(void) {
    refNum--;
    if (refNum == 0 && fpDebug != NULL) {
        fclose(fpDebug);
        fpDebug = NULL;
    }
}

void lqzDebugPrintf(const char* format, ...) {
    if (fpDebug == NULL) {
        return;
    }
    va_list args;
    va_start(args, format);
    vfprintf(fpDebug, format, args);
    va_end(args);
    fflush(fpDebug);
}
