// Path routines: the program's and the per-user folders, trailing separators, existence and write
// tests, and opening a document or address through the desktop. "/" separates file paths, in which
// "\" is a byte of a name; a text without "/" is a settings key path, which "\" separates.
#pragma once
#include <QString>
#include <QUrl>
#include <functional>
#include <sys/types.h>
#include <vector>

// The folder of the program's file, with a trailing "/".
QString GetAppFolder();

// Empty stays empty; a path ending in its separator is unchanged; otherwise it gets its separator. There
// are no drive letters here.
QString IncludeTrailingSlash(const QString& Path);
// Removes one trailing separator from a path of two or more characters, so "/" itself stays.
QString ExcludeTrailingSlash(const QString& Path);
// The text up to and including the last separator; empty when there is none.
QString ExtractFolder(const QString& Path);

// The user's temporary folder with a trailing separator.
QString GetTempFolder();
// The per-user configuration folder (no trailing separator); the temporary folder when there is none.
QString GetAppDataFolder();

// Whether a file or folder of that name exists (one trailing separator ignored).
bool PathExists(const QString& Path);
// Whether a file cannot be written in the folder: probes with a file of its own, which it removes.
// A missing folder, relative or not, and the empty name are read-only.
bool IsFolderReadOnly(const QString& Folder);

// Shell folder numbers of the platform the stored settings come from, for the folders that have a
// counterpart here.
enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PROGRAMS = 0x0002,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_STARTUP = 0x0007,
    CSIDL_STARTMENU = 0x000B,
    CSIDL_MYMUSIC = 0x000D,
    CSIDL_MYVIDEO = 0x000E,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_FONTS = 0x0014,
    CSIDL_TEMPLATES = 0x0015,
    CSIDL_COMMON_STARTMENU = 0x0016,
    CSIDL_COMMON_PROGRAMS = 0x0017,
    CSIDL_COMMON_STARTUP = 0x0018,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_INTERNET_CACHE = 0x0020,
    CSIDL_COMMON_APPDATA = 0x0023,
    CSIDL_MYPICTURES = 0x0027,
    CSIDL_PROFILE = 0x0028,

    // Bits that may be added to a shell folder number.
    CSIDL_FLAG_DONT_VERIFY = 0x4000, // report the folder whether it exists or not
    CSIDL_FLAG_CREATE = 0x8000, // create the folder, with its parents, when it is missing
    CSIDL_FLAG_MASK = 0xFF00, // every flag bit; those not named here change nothing
};
// The folder of a shell folder number: the XDG folder or the home folder that stands for it (menu
// entries for the programs menus, "autostart" for the start-up folders, the system's configuration
// and menu folders for the all-users ones). Found only when that folder exists, unless the flags say
// otherwise; false with an empty Path when it is not, and for a number without a folder.
bool GetSpecialFolder(int CSIDL, QString& Path);
// The same, as the settings code asks for it.
bool GetSpecialFolderPath(int CSIDL, QString& Path);

// The identity the process acts under, as an access token holds it: the effective user, its group
// and its supplementary groups. Groups have no enabled or deny-only state here: each one counts.
struct TAccessToken {
    uid_t User = 0;
    gid_t Group = 0;
    std::vector<gid_t> Groups;
};
// Reads the process's identity; false when the system does not give its groups.
bool OpenCurrentToken(TAccessToken& Token);
// Whether the token holds the group SidToCheck; a null token stands for the process's own identity.
// The result is false when the identity cannot be read (IsMember is then false too).
bool CheckTokenMembershipFallback(const TAccessToken* TokenHandle, gid_t SidToCheck, bool& IsMember);
// The same for a group given by name; false when no group has that name.
bool CheckTokenMembershipFallback(const TAccessToken* TokenHandle, const QString& GroupName, bool& IsMember);
// The token-membership entry. This system has no membership routine of its own, so it is always the
// fallback.
using TCheckTokenMembership = bool (*)(const TAccessToken* TokenHandle, gid_t SidToCheck, bool& IsMember);
extern const TCheckTokenMembership CheckTokenMembership;

// Opens a URL with the desktop's handler; returns whether it was handed over.
using TUrlOpener = std::function<bool(const QUrl& Url)>;
// Replaces the opener (tests install one that records instead of launching); an empty one restores
// the desktop's.
void SetUrlOpener(TUrlOpener Opener);

// Opens a document, folder or address: a text with a scheme ("https:", "mailto:", "file:") is taken
// as a URL, anything else as a file name, relative ones against Dir. Params and ShowCmd have no
// meaning for the desktop's handler and are ignored. Returns whether the opener accepted it.
bool ShellExecuteFile(const QString& FileName, const QString& Params = QString(),
    const QString& Dir = QString(), int ShowCmd = 1);
