// A file a writer created, known by its identity (device and inode) as well as
// its path, so that taking it away again never removes a file that has since
// taken its place. A plain value; no thread of its own.
#pragma once

#include <sys/types.h>

#include <string>

class CreatedFile {
public:
    CreatedFile() = default;
    // Notes the file that `path` names now (nothing is noted when there is none).
    explicit CreatedFile(std::string path);
    // Notes the file open on `fd`, which `path` names.
    CreatedFile(std::string path, int fd);

    // Removes the file when `path` still names it (not through a link);
    // answers whether it did. Noted nothing, or removed already: false.
    bool remove();

    std::string const& path() const { return m_path; }

private:
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_known = false;
};
