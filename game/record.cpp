/* Best-time record and the round's clock. */
#include "main.h"

unsigned int g_record = 999999999;
char g_recordName[256];
unsigned int g_time = 0;
struct timeval g_timeStart;

void RECORD_START(void) {
    /* The clock start and the reading of the record file come with the record module; until
       then a round starts with the record held in memory. */
}
