#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* What, const QString& FileName, int Error)
{
    throw EFCreateError(QStringLiteral("Cannot %1 file \"%2\". %3")
                            .arg(QLatin1String(What), FileName, qt_error_string(Error)));
}

QByteArray FolderOf(const QByteArray& Path)
{
    const qsizetype slash = Path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : Path.left(slash);
}

// The file that a save replaces: a link is followed to the file it names (relative links from the
// link's own folder), so that saving through a link keeps the link.
QByteArray ResolveLinks(QByteArray Path, const QString& FileName)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(Path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return Path;
        QByteArray link(st.st_size > 0 ? st.st_size + 1 : 4096, Qt::Uninitialized);
        const ssize_t n = readlink(Path.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            Fail("write", FileName, errno);
        link.truncate(n);
        Path = link.startsWith('/') ? link : FolderOf(Path) + '/' + link;
    }
    Fail("write", FileName, ELOOP);
}

bool Sync(int Fd)
{
    while (fsync(Fd) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

} // namespace

bool WriteAndSync(int Fd, QByteArrayView Bytes)
{
    const char* data = Bytes.data();
    size_t size = size_t(Bytes.size());
    while (size > 0) {
        const ssize_t n = ::write(Fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC; // a regular file that takes no more bytes is full
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return Sync(Fd);
}

void WriteFileAtomically(const QString& FileName, QByteArrayView Bytes)
{
    const QByteArray target = ResolveLinks(CodePage::EncodeName(FileName), FileName);
    const QByteArray folder = FolderOf(target);
    struct stat old;
    const bool exists = stat(target.constData(), &old) == 0;
    // The rename would replace a file whatever its own permissions say: a file the user made read-only
    // (or one on a read-only file system) is refused here, with the system's reason. The check is the
    // one the kernel makes for the effective user, as an open for writing would.
    if (exists && S_ISDIR(old.st_mode))
        Fail("write", FileName, EISDIR);
    if (exists && faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        Fail("write", FileName, errno);

    // A hidden name beside the target, short enough for any file name, made only if no file has it.
    const QByteArray base = target.mid(target.lastIndexOf('/') + 1).left(200);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder + "/." + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            Fail("create", FileName, errno);
    }
    auto abandon = [&](int Error) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        Fail("write", FileName, Error);
    };
    // Someone's private file stays private; a new one gets the permissions the user's mask gives.
    if (exists && fchmod(fd, old.st_mode & 07777) != 0)
        abandon(errno);
    if (!WriteAndSync(fd, Bytes))
        abandon(errno);
    // A failing close can still report a write that never happened (on network file systems).
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR)
        abandon(errno);
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        Fail("replace", FileName, error);
    }
    // The rename itself reaches the disk with the folder. Nothing can be undone from here: a folder
    // that cannot be synced (some file systems refuse) still holds the complete new file.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        Sync(dir);
        ::close(dir);
    }
}
