// What the kernel knows about a running process: the processor time all its threads have
// used, and the most memory it has held resident.
#pragma once

#include <sys/types.h>

#include <cstdint>

// Nanoseconds on a processor, summed over the process's threads as they are now.
std::uint64_t cpu_nanoseconds(pid_t pid);

// The peak resident set size (VmHWM), in kibibytes; 0 when it cannot be read.
std::uint64_t peak_resident_kib(pid_t pid);
