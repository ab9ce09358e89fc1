// Opening files by path where the folder may be shared with other users.
// A fixed file name in a folder that others can write to (such as /tmp) could
// have been planted as a link to someone else's file: there, links are not
// followed and new files are private to the user. Any thread.
#pragma once

#include <string>

namespace platform::posix {

// True when users other than the owner may create entries in the folder that
// holds `path` (a world-writable or sticky folder such as /tmp).
bool inSharedFolder(std::string const& path);

// open(2) of `path` with `flags` (O_CLOEXEC added). In a shared folder the last
// component is not followed when it is a link and a new file gets mode 0600;
// elsewhere a new file gets 0666 less the umask. -1 with errno on failure.
int openFile(std::string const& path, int flags);

// Opens `path` for writing from its start, for files at fixed names: never
// through a link, created with mode 0600, and only when it is a regular file
// (a FIFO, device or folder planted at the name is refused without blocking);
// an existing file is truncated only once it is known to be regular. A
// blocking O_CLOEXEC descriptor, or -1 with errno (ELOOP for a link, EINVAL
// for a file that is not regular).
int openRegularFileForWriting(std::string const& path);

} // namespace platform::posix
