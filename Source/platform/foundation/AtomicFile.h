// Writing whole files safely in folders that other users may share: the
// final name is never followed as a symbolic link, files are created with
// mode 0600, and the atomic form replaces the file in one rename.
#pragma once

#include <cstddef>
#include <string>

namespace platform::foundation {

// Writes `size` bytes to a new temporary file beside `path` (same folder, a
// unique hidden name, O_EXCL, mode 0600), flushes it to disk and renames it
// over `path`. The folder itself is opened without following a link. On any
// failure the temporary file is removed, `path` is left as it was, errno
// tells why and the result is false.
bool writeFileAtomically(std::string const& path, const void* bytes, size_t size);

// Writes the bytes in place: creates `path` (mode 0600) or truncates it,
// refusing a symbolic link or anything but a regular file at the name.
bool writeFileInPlace(std::string const& path, const void* bytes, size_t size);

} // namespace platform::foundation
