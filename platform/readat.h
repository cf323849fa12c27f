#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Reads exactly n bytes of an open file from offset into buf, going on after
// short reads and interrupted calls; false on an error or when the file ends
// before n bytes.
bool readExactlyAt(int fd, char *buf, std::size_t n, std::uint64_t offset);

} // namespace platform
