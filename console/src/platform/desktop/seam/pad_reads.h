// The game's reads and closes of its pad descriptors, as the link seam hands them over.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>

namespace console::api {

// read() of a pad descriptor: answered by the pads, an empty poll counted towards the idle
// blanks of the title screen, an event read handed to the input recording. Empty when `fd` is
// not a pad descriptor.
std::optional<ssize_t> readPad(int fd, void* buffer, std::size_t size);

// close() of any descriptor: a pad descriptor's slot is freed first.
void forgetPad(int fd);

}  // namespace console::api
