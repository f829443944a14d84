// Counts every allocation of the test program (allocation_count.cpp replaces the global
// operator new), for tests that check a path allocates nothing: a signal handler's.
#pragma once

#include <atomic>

extern std::atomic<long> gAllocations;
