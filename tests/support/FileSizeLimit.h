// Disk trouble without root or a real full disk: a file size limit makes every write past it fail as a
// full disk does, and a folder's permissions keep an unprivileged user out even when the tests run as the
// superuser.
#pragma once
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// While it lives, no file of this process grows past Bytes, and a write beyond raises SIGXFSZ with its
// default action, which ends the process: as under "prlimit --fsize", which is how users meet it. The
// program's writers must take the signal themselves and fail with EFBIG ("File too large"), as on a full
// disk; a writer that does not ends the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t Bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit = FOld;
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit FOld {};
    void (*FOldHandler)(int) = SIG_DFL;
};

// While it lives, the superuser acts as the user "nobody", whom folder permissions stop; anyone else stays
// who they are. The folders involved must let that user pass through.
class AsUnprivilegedUser {
public:
    AsUnprivilegedUser()
    {
        if (geteuid() == 0 && setegid(65534) == 0) {
            FDropped = seteuid(65534) == 0;
            if (!FDropped)
                setegid(0);
        }
    }
    ~AsUnprivilegedUser()
    {
        if (FDropped && seteuid(0) == 0)
            setegid(0);
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

private:
    bool FDropped = false;
};
