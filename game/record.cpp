/* Best time: the record kept in recode.dat and the round clock. The file is replaced whole at
   each save, so a save cut short never costs the record already on disk. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "main.h"

#define RECORD_FILE "recode.dat"

unsigned int g_record = 999999999;
char g_recordName[256];
unsigned int g_time = 0;
struct timeval g_timeStart;

void RECORD_SET_NAME(const char* name) {
    strncpy(g_recordName, name, sizeof(g_recordName) - 1);
    g_recordName[sizeof(g_recordName) - 1] = '\0';
}

void RECORD_READ_FROM(FILE* fp) {
    /* Each line is taken with a limit of 1023 bytes: at most 1022 characters, so the rest of a
       longer line is read as the next line. */
    char line[1024];
    unsigned int record;
    if (fgets(line, 1023, fp) != NULL && sscanf(line, "%u", &record) == 1) {
        g_record = record;
    }
    char name[1024];
    if (fgets(line, 1023, fp) != NULL && sscanf(line, "%1022s", name) == 1) {
        RECORD_SET_NAME(name);
    }
}

void RECORD_READ(void) {
    FILE* fp = fopen(RECORD_FILE, "r");
    if (fp == NULL) {
        return;
    }
    RECORD_READ_FROM(fp);
    fclose(fp);
}

/* Creates a new file beside the record file, named after this process so that two games in
   one folder never share one, with the mode a newly created record file gets. */
static int open_temp(char* path, size_t size) {
    for (unsigned int attempt = 0; attempt < 100; attempt++) {
        snprintf(path, size, "%s.%ld.%u.tmp", RECORD_FILE, (long)getpid(), attempt);
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

/* The process number in the name of a save's new file, "recode.dat.<pid>.<n>.tmp" with both
   numbers in plain digits, or 0 when the name is anything else. */
static pid_t temp_owner(const char* name) {
    static const char prefix[] = RECORD_FILE ".";
    size_t len = strlen(prefix);
    if (strncmp(name, prefix, len) != 0) {
        return 0;
    }
    const char* p = name + len;
    long pid = 0;
    if (*p < '0' || *p > '9') {
        return 0;
    }
    while (*p >= '0' && *p <= '9') {
        pid = pid * 10 + (*p - '0');
        if (pid > 0x7fffffffL) {
            return 0;
        }
        p++;
    }
    if (*p != '.' || p[1] < '0' || p[1] > '9') {
        return 0;
    }
    p++;
    while (*p >= '0' && *p <= '9') {
        p++;
    }
    if (strcmp(p, ".tmp") != 0) {
        return 0;
    }
    return (pid_t)pid;
}

/* A save killed before its rename leaves its new file behind. Those of processes that are gone
   are removed; a live process may be writing its own still. */
static void remove_stale_temps(void) {
    DIR* dir = opendir(".");
    if (dir == NULL) {
        return;
    }
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        pid_t owner = temp_owner(entry->d_name);
        if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) {
            unlink(entry->d_name);
        }
    }
    closedir(dir);
}

/* A record file that is already there keeps its permissions, as it did when it was rewritten
   in place. */
static void keep_mode(int fd) {
    struct stat st;
    if (stat(RECORD_FILE, &st) == 0 && S_ISREG(st.st_mode)) {
        fchmod(fd, st.st_mode & 07777);
    }
}

/* Flushes a file to the disk; a file system that cannot (EINVAL) keeps what it has. */
static int sync_fd(int fd) {
    return fsync(fd) == 0 || errno == EINVAL;
}

/* Makes the rename itself last through a power loss. The record is saved already whatever
   this gives. */
static void sync_folder(void) {
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

/* The two lines go to a new file, which is flushed to the disk and then renamed over the old
   one: a process killed, a machine that loses power or a disk that fills up at any point
   leaves either the old file or the new one, never a part. A failed save removes its new file
   and is not reported; the new file of a killed one is removed by the next save. */
void RECORD_WRITE(void) {
    char temp[64];
    remove_stale_temps();
    int fd = open_temp(temp, sizeof(temp));
    if (fd < 0) {
        return;
    }
    keep_mode(fd);
    FILE* fp = fdopen(fd, "w");
    if (fp == NULL) {
        close(fd);
        unlink(temp);
        return;
    }
    int ok = fprintf(fp, "%u\n", g_record) >= 0;
    ok = ok && fprintf(fp, "%s\n", g_recordName) >= 0;
    ok = ok && fflush(fp) == 0;
    ok = ok && sync_fd(fileno(fp));
    if (fclose(fp) != 0) {
        ok = 0;
    }
    if (!ok || rename(temp, RECORD_FILE) != 0) {
        unlink(temp);
        return;
    }
    sync_folder();
}

void RECORD_START(void) {
    gettimeofday(&g_timeStart, NULL);
    RECORD_READ();
}

void RECORD_CHECK(void) {
    if (g_time < g_record) {
        g_record = g_time;
        RECORD_WRITE();
    }
}

/* Milliseconds between two clock readings, in the 32-bit arithmetic of the clock: the
   microsecond part divides towards zero. */
unsigned int RECORD_ELAPSED_MS(const struct timeval* now, const struct timeval* start) {
    int32_t sec = (int32_t)(now->tv_sec - start->tv_sec);
    int32_t usec = (int32_t)(now->tv_usec - start->tv_usec);
    return (unsigned int)sec * 1000u + (unsigned int)(usec / 1000);
}
