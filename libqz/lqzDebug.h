// The library's debug log "lqzScreencapDebug.txt": open while at least one capture object
// exists, shared by all of them.
#ifndef LQZDEBUG_H
#define LQZDEBUG_H

// Counts a new object; the first one (again) opens the log, truncating it. A log that cannot
// be opened is reported on standard error and its lines are dropped.
void lqzDebugAddRef(void);

// Uncounts an object; the last one closes the log.
void lqzDebugRelease(void);

// Writes one formatted line to the log, if it is open. Each line is flushed at once so the
// log is complete even when the process ends without releasing its objects.
void lqzDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // LQZDEBUG_H
