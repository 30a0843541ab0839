// A temporary folder that goes with everything in it, names that are not UTF-8 included: Qt 6.4's
// recursive removal lists a folder through its iterator, which skips such names and leaves them behind.
#pragma once
#include "platform/CodePage.h"
#include <QTemporaryDir>
#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>

class TByteTempDir : public QTemporaryDir {
public:
    ~TByteTempDir()
    {
        if (!isValid())
            return;
        const QByteArray root = CodePage::EncodeName(path());
        // Folders a test made read-only first, or their entries could not go.
        nftw(
            root.constData(),
            [](const char* Name, const struct stat*, int Type, struct FTW*) {
                if (Type == FTW_D || Type == FTW_DNR)
                    ::chmod(Name, 0700);
                return 0;
            },
            16, FTW_PHYS);
        nftw(
            root.constData(),
            [](const char* Name, const struct stat*, int, struct FTW*) {
                std::remove(Name);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
};
