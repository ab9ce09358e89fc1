// The crash-recovery file of one movie: "RCVR", the movie's width and height,
// then whole records of its tracks (QTRecoverableWriter, QTTextTrack).
// Shared by the writer and every recoverable track (reference counted); its
// lock keeps records whole when tracks write from different threads.
//
// Records are whole or absent as far as this writer can tell: a record is
// built in memory and appended in one piece, and is in the file (handed to
// the system) when the append returns, so a killed process leaves a record for
// every sample it wrote; a flush also pushes the file to the disk. When a
// write or flush fails (a full disk) the file is cut back to the last record
// boundary known to be there and the append throws ZELException. A reader
// stops at a record cut short by a crash.
#pragma once

#include <cstdio>
#include <string>

#include "ZELCapture/Object.h"
#include "ZELCapture/PthreadMutex.h"

class QTRecoveryWriterFile : public Object {
public:
    // Creates or truncates the file (not following a link, mode 0600) and
    // writes the 12-byte header. Throws ZELException "Error creating recovery
    // file" followed by the quoted path and the system's reason.
    QTRecoveryWriterFile(std::string const& path, unsigned int width, unsigned int height);
    ~QTRecoveryWriterFile() override;

    FILE* file() const { return m_file; }
    std::string const& path() const { return m_path; }
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }
    // Holds the file's lock for a scope; the file must outlive it.
    class Lock {
    public:
        explicit Lock(QTRecoveryWriterFile* file) : m_file(file) { m_file->lock(); }
        ~Lock() { m_file->unlock(); }
        Lock(Lock const&) = delete;
        Lock& operator=(Lock const&) = delete;

    private:
        QTRecoveryWriterFile* m_file;
    };
    // Pushes every record appended so far to the disk. Call with the lock
    // held. Throws ZELException "Error writing recovery file" when it fails.
    void flush();
    // Reopens the file for appending. Throws ZELException "Error opening recovery file".
    void openFile();
    void closeFile();

    // Appends one whole record to the file; with `flush`, also pushes the
    // file to the disk. Call with the lock held. Throws as flush() does.
    void appendRecord(const void* bytes, size_t size, bool flush);

private:
    [[noreturn]] void fail();

    FILE* m_file;
    std::string m_path;
    PthreadMutex m_lock;
    long long m_length;  // bytes handed to the stream
    long long m_durable; // bytes known to be in the file: a record boundary
};
