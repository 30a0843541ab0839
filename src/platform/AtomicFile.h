// Reading and replacing the program's own files. A save is always either the old file or the whole new
// one: a full disk, a size limit or a crash part-way never leaves it empty or cut. A read never waits on
// what is not a file (a named pipe, a device) and says which file and why when it cannot be done.
#pragma once
#include "platform/QsException.h"
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <signal.h>
#include <sys/types.h>

// Raised when an existing file cannot be opened or read; the message names the file and the system's
// reason.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// Raised when what is in a file's place is no regular file (a folder, a named pipe, a socket, a device),
// after following links.
class ENotAFile : public EFOpenError {
public:
    ENotAFile(const QString& FileName, const QString& Reason)
        : EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, Reason))
        , FReason(Reason)
    {
    }
    // What is there, in the words of a system error (NotAFileReason).
    const QString& Reason() const { return FReason; }

private:
    QString FReason;
};

// Raised when a file cannot be created or written; the message names the file and the system's reason.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// While it lives, a write past the file size limit (RLIMIT_FSIZE) fails in this thread with EFBIG, as on
// a full disk, instead of ending the process with SIGXFSZ, whatever that signal's action is.
class TFileSizeSignalGuard {
public:
    TFileSizeSignalGuard();
    ~TFileSizeSignalGuard();
    TFileSizeSignalGuard(const TFileSizeSignalGuard&) = delete;
    TFileSizeSignalGuard& operator=(const TFileSizeSignalGuard&) = delete;

private:
    sigset_t FOld;
};

// What Mode (of stat) is when it is no regular file, in the words of a system error ("Is a directory",
// "Is a named pipe"); empty for a regular file.
QString NotAFileReason(mode_t Mode);

// The whole content of FileName; nullopt when nothing is there, a link to nothing included. Anything but
// a regular file is refused with ENotAFile before it is opened, and the open itself never waits. Mode,
// when given, receives the file's permission bits.
std::optional<QByteArray> ReadWholeFile(const QString& FileName, mode_t* Mode = nullptr);

// Writes Bytes to a new file beside FileName (with FileName's permissions when it exists, else with
// NewMode less the user's mask), makes sure every byte reached the disk, and only then renames it over
// FileName. The new file is never readable by more users than the result may be. On any failure the new
// file is removed, FileName is left exactly as it was, and EFCreateError is raised. A file that the user
// may not write (read-only, on a read-only file system), or anything but a regular file in FileName's
// place, is never replaced. A symbolic link is followed: the file it names is replaced or, for a link to
// nothing, created, and the link stays.
void WriteFileAtomically(const QString& FileName, QByteArrayView Bytes, mode_t NewMode = 0666);

// Creates Folder with every missing folder above it; one that exists already is fine. Raises EFCreateError
// naming the folder that could not be made and the system's reason.
void MakeFolderPath(const QString& Folder);

// Writes every byte of Bytes to the open file Fd and makes sure they reached the disk; false with errno
// telling why when not (a file that takes no more bytes gives ENOSPC, one past the size limit EFBIG).
bool WriteAndSync(int Fd, QByteArrayView Bytes);
