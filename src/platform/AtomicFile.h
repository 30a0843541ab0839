// Replacing a file's content so that it is always either the old file or the whole new one: a full disk,
// a size limit or a crash part-way never leaves it empty or cut.
#pragma once
#include "platform/QsException.h"
#include <QByteArrayView>
#include <QString>

// Raised when a file cannot be created or written; the message names the file and the system's reason.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// Writes Bytes to a new file beside FileName (with FileName's permissions when it exists), makes sure
// every byte reached the disk, and only then renames it over FileName. On any failure the new file is
// removed, FileName is left exactly as it was, and EFCreateError is raised. A file that the user may not
// write (read-only, on a read-only file system) or a folder in FileName's place is never replaced. A
// symbolic link is followed: the file it names is replaced, when it may be written, and the link stays.
void WriteFileAtomically(const QString& FileName, QByteArrayView Bytes);

// Writes every byte of Bytes to the open file Fd and makes sure they reached the disk; false with errno
// telling why when not (a file that takes no more bytes gives ENOSPC).
bool WriteAndSync(int Fd, QByteArrayView Bytes);
