// The codec VFS. Page numbers come from the layout of each file: the database file by offset, the rollback
// journal from the page number stored before each image, the log from each frame's header. The engine's
// journal and log checksums are computed over what it hands us (the plain page), so they are corrected to
// cover the encrypted image that reaches the disk.
#include "codec/codec_vfs.h"

#include "codec/codec_error.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct FileState;

struct CodecFile {
    sqlite3_file base;
    FileState* state;
};

constexpr int realFileOffset = int((sizeof(CodecFile) + 15) & ~size_t(15));
constexpr int walHeaderSize = 32;
constexpr int walFrameHeaderSize = 24;

uint32_t get32be(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t get32le(const uint8_t* p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
void put32be(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

struct FileState {
    CodecVfs::FileKind kind = CodecVfs::FileKind::Other;
    CodecVfs* vfs = nullptr;
    sqlite3_file* real = nullptr;
    const char* databaseName = nullptr;
    std::shared_ptr<CodecContext> ctx;
    std::vector<uint8_t> scratch;

    // Rollback journal: the page number just written or read, and the correction owed to the checksum that
    // follows the image just written or read.
    int64_t pageNumberOffset = -1;
    uint32_t pageNumber = 0;
    int64_t writeChecksumOffset = -1;
    uint32_t writeChecksumDelta = 0;
    int64_t readChecksumOffset = -1;
    uint32_t readChecksumDelta = 0;

    // Write-ahead log: a frame is collected (header, then its page, possibly split) before it is written.
    uint32_t walPageSize = 0;
    bool walBigEndian = false;
    int64_t pendingOffset = -1;
    size_t pendingHave = 0;
    bool pendingWritten = false;
    std::vector<uint8_t> pending;
    std::vector<uint8_t> frameOut;
    std::vector<uint8_t> lastFrame; // the last frame appended, as written
    int64_t lastFrameOffset = -1;

    // Database file: pages read ahead of a sequential scan, still encrypted. One read of many pages costs
    // far less than as many reads of one; the pages are decrypted straight out of this buffer. Dropped on
    // every lock change, write, truncation, file control and log lock, so it never outlives the read
    // transaction it was read in, during which the engine's locks keep those pages from changing.
    std::vector<uint8_t> ahead;
    int64_t aheadOffset = -1;
    int64_t aheadBytes = 0;
    int64_t nextSequential = -1;

    // Temporary files and statement journals: AES-256-CTR under a key of their own.
    bool streamOn = false;
    AesContext streamKey {};

    // The codec's own failure, reported through the next PRAGMA of codecErrorPragma.
    bool errorArmed = false;
    int errorCode = SQLITE_ERROR;
    std::string errorMessage;

    // Database file: the lock level the engine holds; while a rekey holds the file exclusively, the
    // engine gets no lock that would let it write.
    int engineLock = SQLITE_LOCK_NONE;
    bool rekeyHeld = false;
};

FileState* stateOf(sqlite3_file* file)
{
    return reinterpret_cast<CodecFile*>(file)->state;
}

int rawRead(FileState* f, void* buf, int amt, sqlite3_int64 off)
{
    return f->real->pMethods->xRead(f->real, buf, amt, off);
}

int rawWrite(FileState* f, const void* buf, int amt, sqlite3_int64 off)
{
    return f->real->pMethods->xWrite(f->real, buf, amt, off);
}

// Reads like the default VFS (a short read zero-fills) and tells how many bytes really came from the file.
int readCounted(FileState* f, void* buf, int amt, sqlite3_int64 off, int* got)
{
    const int rc = rawRead(f, buf, amt, off);
    *got = rc == SQLITE_OK ? amt : 0;
    if (rc == SQLITE_IOERR_SHORT_READ) {
        sqlite3_int64 size = 0;
        if (f->real->pMethods->xFileSize(f->real, &size) == SQLITE_OK && size > off)
            *got = int(std::min<sqlite3_int64>(size - off, amt));
    }
    return rc;
}

uint8_t* buffer(std::vector<uint8_t>& v, size_t n)
{
    if (v.size() < n)
        v.resize(n);
    return v.data();
}

// ---- database file ---------------------------------------------------------------------------------------

// Decrypts `got` bytes of page `pageNumber` under the key that the page is stored under.
void decryptMainPage(CodecContext& c, uint32_t pageNumber, const uint8_t* in, uint8_t* out, size_t got)
{
    const bool rekeyed = c.rekeyRunning && pageNumber <= c.rekeyDone;
    if (rekeyed ? c.rekeyNewOn : c.readOn != 0)
        codecDecryptPage(rekeyed ? c.rekeyReadKey : c.readKey, pageNumber, in, out, got);
    else if (in != out)
        std::memcpy(out, in, got);
}

uint32_t headerPageSize(const uint8_t* page1)
{
    const uint32_t size = uint32_t(page1[16]) << 8 | page1[17];
    return size == 1 ? 65536 : size;
}

bool isDatabaseHeader(const uint8_t* page1)
{
    return std::memcmp(page1, "SQLite format 3", 16) == 0;
}

void dropReadAhead(FileState* f)
{
    f->aheadOffset = -1;
    f->nextSequential = -1;
}

constexpr int64_t readAheadBytes = 64 * 1024;

// The raw bytes of the whole page at `off`, from the read-ahead buffer, refilled when the scan is
// sequential; null when the page is to be read on its own.
const uint8_t* readAheadPage(FileState* f, int amt, sqlite3_int64 off)
{
    const bool sequential = off == f->nextSequential;
    f->nextSequential = off + amt;
    if (f->aheadOffset >= 0 && off >= f->aheadOffset && off + amt <= f->aheadOffset + f->aheadBytes)
        return f->ahead.data() + (off - f->aheadOffset);
    if (!sequential || amt * 4 > readAheadBytes)
        return nullptr;
    f->aheadOffset = -1;
    int got = 0;
    const int rc = readCounted(f, buffer(f->ahead, size_t(readAheadBytes)), int(readAheadBytes), off, &got);
    if ((rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) || got < amt)
        return nullptr;
    f->aheadOffset = off;
    f->aheadBytes = got;
    return f->ahead.data();
}

int mainRead(FileState* f, void* buf, int amt, sqlite3_int64 off)
{
    CodecContext& c = *f->ctx;
    if (!c.keyed())
        return rawRead(f, buf, amt, off);
    auto* out = static_cast<uint8_t*>(buf);
    int got = 0;
    if (codecIsPageSize(amt) && off % amt == 0) {
        if (const uint8_t* raw = readAheadPage(f, amt, off)) {
            const auto pageNumber = uint32_t(off / amt + 1);
            decryptMainPage(c, pageNumber, raw, out, size_t(amt));
            if (pageNumber == 1 && isDatabaseHeader(out) && codecIsPageSize(headerPageSize(out)))
                codecPageSizeChanged(&c, int(headerPageSize(out)));
            return SQLITE_OK;
        }
        const int rc = readCounted(f, out, amt, off, &got);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
            return rc;
        const auto pageNumber = uint32_t(off / amt + 1);
        decryptMainPage(c, pageNumber, out, out, size_t(got));
        if (pageNumber == 1 && got >= 100 && isDatabaseHeader(out) && codecIsPageSize(headerPageSize(out)))
            codecPageSizeChanged(&c, int(headerPageSize(out)));
        return rc;
    }
    // Smaller reads (the header, the change counter): CBC lets any prefix of page 1 be decrypted on its
    // own, whatever the page size; beyond page 1 whole pages are decrypted.
    const bool inFirstPage = off + amt <= 512;
    const int64_t pageSize = inFirstPage ? 512 : c.pageSize;
    if (!codecIsPageSize(pageSize))
        return SQLITE_IOERR_READ;
    const int64_t first = off / pageSize;
    const int64_t last = (off + amt - 1) / pageSize;
    int rc = SQLITE_OK;
    for (int64_t page = first; page <= last; ++page) {
        const int64_t pageStart = page * pageSize;
        const int64_t from = std::max<int64_t>(off, pageStart);
        const int64_t to = std::min<int64_t>(off + amt, pageStart + pageSize);
        const int64_t length = inFirstPage ? (to + 15) & ~int64_t(15) : pageSize;
        uint8_t* tmp = buffer(f->scratch, size_t(length));
        const int prc = readCounted(f, tmp, int(length), pageStart, &got);
        if (prc != SQLITE_OK && prc != SQLITE_IOERR_SHORT_READ)
            return prc;
        decryptMainPage(c, uint32_t(page + 1), tmp, tmp, size_t(got));
        std::memcpy(out + (from - off), tmp + (from - pageStart), size_t(to - from));
        if (got < to - pageStart) {
            const int64_t valid = std::max<int64_t>(got, from - pageStart);
            std::memset(out + (pageStart + valid - off), 0, size_t(to - pageStart - valid));
            rc = SQLITE_IOERR_SHORT_READ;
        }
    }
    return rc;
}

int mainWrite(FileState* f, const void* buf, int amt, sqlite3_int64 off)
{
    CodecContext& c = *f->ctx;
    if (!c.keyed())
        return rawWrite(f, buf, amt, off);
    // Anything but whole pages would reach the disk in the clear or with a wrong vector.
    if (!codecIsPageSize(amt) || off % amt != 0)
        return SQLITE_IOERR_WRITE;
    const auto* in = static_cast<const uint8_t*>(buf);
    const auto pageNumber = uint32_t(off / amt + 1);
    // A page size change must never reach an encrypted file: it would be read back under the old size.
    if (pageNumber == 1 && isDatabaseHeader(in)) {
        if (headerPageSize(in) != uint32_t(amt))
            return SQLITE_IOERR_WRITE;
        codecPageSizeChanged(&c, amt);
    }
    const bool playback = c.playbackBuffer == buf && c.playbackPage == pageNumber;
    if (playback)
        c.playbackBuffer = nullptr;
    const bool on = playback ? c.writeJournalOn : c.writeMainOn;
    if (!on)
        return rawWrite(f, buf, amt, off);
    uint8_t* out = buffer(f->scratch, size_t(amt));
    codecEncryptPage(playback ? c.writeJournalKey : c.writeMainKey, pageNumber, in, out, size_t(amt));
    return rawWrite(f, out, amt, off);
}

// ---- rollback journal ------------------------------------------------------------------------------------

uint32_t journalChecksumSample(const uint8_t* page, uint32_t pageSize)
{
    uint32_t sum = 0;
    for (int i = int(pageSize) - 200; i > 0; i -= 200)
        sum += page[i];
    return sum;
}

// A page image's record begins with its page number; the super-journal name is stored under the number
// of the lock-byte page and is no page at all.
bool isJournalPage(uint32_t pageNumber, uint32_t pageSize)
{
    return pageNumber != 0 && pageNumber != codecLockBytePage(pageSize);
}

// Once the database's page size is known, nothing of another size is an image (a super-journal name of a
// page's length, say).
bool isJournalImageSize(const CodecContext& c, int amt)
{
    return codecIsPageSize(amt) && (c.pageSize == 0 || c.pageSize == amt);
}

// The engine writes (and reads) a record as its 4-byte page number, then the image right behind it, then
// the checksum. Headers and their padding come in pieces as large as a page too, but never right behind a
// page number, which is how images are told from them.
int journalWrite(FileState* f, const void* buf, int amt, sqlite3_int64 off)
{
    CodecContext* c = f->ctx.get();
    if (c == nullptr || !c->keyed())
        return rawWrite(f, buf, amt, off);
    const auto* in = static_cast<const uint8_t*>(buf);
    const bool afterPageNumber = f->pageNumberOffset >= 0 && f->pageNumberOffset == off - 4;
    f->pageNumberOffset = -1;
    if (amt == 4) {
        if (off == f->writeChecksumOffset) {
            f->writeChecksumOffset = -1;
            uint8_t sum[4];
            put32be(sum, get32be(in) + f->writeChecksumDelta);
            return rawWrite(f, sum, 4, off);
        }
        f->pageNumberOffset = off;
        f->pageNumber = get32be(in);
        return rawWrite(f, buf, amt, off);
    }
    f->writeChecksumOffset = -1;
    const auto pageSize = uint32_t(amt);
    if (!afterPageNumber || !isJournalImageSize(*c, amt) || !isJournalPage(f->pageNumber, pageSize)
        || !c->writeJournalOn)
        return rawWrite(f, buf, amt, off);
    uint8_t* out = buffer(f->scratch, pageSize);
    codecEncryptPage(c->writeJournalKey, f->pageNumber, in, out, pageSize);
    f->writeChecksumOffset = off + amt;
    f->writeChecksumDelta = journalChecksumSample(out, pageSize) - journalChecksumSample(in, pageSize);
    return rawWrite(f, out, amt, off);
}

// The page size that page 1 of the database gives under the read key; 0 when it shows no database header
// (a wrong key, a file read without its key).
uint32_t databasePageSize(CodecContext& c)
{
    if (c.pageSize != 0)
        return uint32_t(c.pageSize);
    sqlite3_file* file = c.databaseFile;
    uint8_t head[32];
    if (file == nullptr || file->pMethods->xRead(file, head, sizeof head, 0) != SQLITE_OK)
        return 0;
    if (c.readOn)
        codecDecryptPage(c.readKey, 1, head, head, sizeof head);
    return isDatabaseHeader(head) && codecIsPageSize(headerPageSize(head)) ? headerPageSize(head) : 0;
}

// Journals of engines before 3.5.8 leave the page size in their header 0, and the engine then plays them
// back with the page size it has at hand. For an encrypted file that is not the database's (the header
// could not be read before the key was given), so the database's own is put in; where page 1 cannot be
// read, the journal is left alone rather than played back with a guess.
int journalReadPageSizeField(FileState* f, uint8_t* out)
{
    const int rc = rawRead(f, out, 4, 24);
    if (rc != SQLITE_OK || get32be(out) != 0)
        return rc;
    const uint32_t pageSize = databasePageSize(*f->ctx);
    if (pageSize == 0)
        return SQLITE_NOTADB;
    put32be(out, pageSize);
    return SQLITE_OK;
}

int journalRead(FileState* f, void* buf, int amt, sqlite3_int64 off)
{
    CodecContext* c = f->ctx.get();
    if (c != nullptr && amt == 4 && off == 24) {
        f->pageNumberOffset = -1;
        return journalReadPageSizeField(f, static_cast<uint8_t*>(buf));
    }
    if (c == nullptr || !c->keyed())
        return rawRead(f, buf, amt, off);
    auto* out = static_cast<uint8_t*>(buf);
    const bool afterPageNumber = f->pageNumberOffset >= 0 && f->pageNumberOffset == off - 4;
    f->pageNumberOffset = -1;
    if (amt == 4) {
        const bool checksum = off == f->readChecksumOffset;
        f->readChecksumOffset = -1;
        const int rc = rawRead(f, buf, amt, off);
        if (rc != SQLITE_OK)
            return rc;
        if (checksum) {
            put32be(out, get32be(out) - f->readChecksumDelta);
        } else {
            f->pageNumberOffset = off;
            f->pageNumber = get32be(out);
        }
        return rc;
    }
    f->readChecksumOffset = -1;
    const auto pageSize = uint32_t(amt);
    const int rc = rawRead(f, buf, amt, off);
    if (rc != SQLITE_OK || !afterPageNumber || !isJournalImageSize(*c, amt)
        || !isJournalPage(f->pageNumber, pageSize) || !c->readOn)
        return rc;
    uint8_t* image = buffer(f->scratch, pageSize);
    std::memcpy(image, out, pageSize);
    codecDecryptPage(c->readKey, f->pageNumber, image, out, pageSize);
    f->readChecksumOffset = off + amt;
    f->readChecksumDelta = journalChecksumSample(image, pageSize) - journalChecksumSample(out, pageSize);
    c->playbackBuffer = buf;
    c->playbackPage = f->pageNumber;
    return SQLITE_OK;
}

// ---- write-ahead log -------------------------------------------------------------------------------------

void walChecksum(bool bigEndian, const uint8_t* data, size_t length, uint32_t sum[2])
{
    uint32_t s1 = sum[0], s2 = sum[1];
    for (size_t i = 0; i + 8 <= length; i += 8) {
        s1 += (bigEndian ? get32be(data + i) : get32le(data + i)) + s2;
        s2 += (bigEndian ? get32be(data + i + 4) : get32le(data + i + 4)) + s1;
    }
    sum[0] = s1;
    sum[1] = s2;
}

void walNoteHeader(FileState* f, const uint8_t* header)
{
    const uint32_t magic = get32be(header);
    if ((magic & ~1u) != 0x377f0682u || !codecIsPageSize(get32be(header + 8)))
        return;
    f->walPageSize = get32be(header + 8);
    f->walBigEndian = magic & 1;
}

bool walLayoutKnown(FileState* f)
{
    if (f->walPageSize == 0) {
        uint8_t header[walHeaderSize];
        if (rawRead(f, header, walHeaderSize, 0) == SQLITE_OK)
            walNoteHeader(f, header);
    }
    return f->walPageSize != 0;
}

// The chain goes on from what is on disk: other connections append to and restart the same log.
int walPreviousChecksum(FileState* f, int64_t frameOffset, uint32_t sum[2])
{
    const int64_t frameSize = walFrameHeaderSize + f->walPageSize;
    const int64_t at = frameOffset == walHeaderSize ? 24 : frameOffset - frameSize + 16;
    uint8_t stored[8];
    const int rc = rawRead(f, stored, 8, at);
    if (rc != SQLITE_OK)
        return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
    sum[0] = get32be(stored);
    sum[1] = get32be(stored + 4);
    return SQLITE_OK;
}

// Writes frame `frame` (header with the engine's fields, page already as it goes to disk) with its
// checksum chained from its on-disk predecessor over the encrypted image.
int walWriteFrame(FileState* f, int64_t offset, std::vector<uint8_t>& frame)
{
    const size_t pageSize = f->walPageSize;
    uint32_t sum[2];
    int rc = walPreviousChecksum(f, offset, sum);
    if (rc != SQLITE_OK)
        return rc;
    walChecksum(f->walBigEndian, frame.data(), 8, sum);
    walChecksum(f->walBigEndian, frame.data() + walFrameHeaderSize, pageSize, sum);
    put32be(frame.data() + 16, sum[0]);
    put32be(frame.data() + 20, sum[1]);
    rc = rawWrite(f, frame.data(), int(walFrameHeaderSize + pageSize), offset);
    if (rc != SQLITE_OK) {
        f->lastFrameOffset = -1;
        return rc;
    }
    f->lastFrameOffset = offset;
    f->lastFrame.swap(frame);
    return SQLITE_OK;
}

int walFinishFrame(FileState* f)
{
    CodecContext& c = *f->ctx;
    const size_t pageSize = f->walPageSize;
    const int64_t offset = f->pendingOffset;
    const uint8_t* plain = f->pending.data();
    uint8_t* out = buffer(f->frameOut, walFrameHeaderSize + pageSize);
    std::memcpy(out, plain, walFrameHeaderSize);
    const uint32_t pageNumber = get32be(plain);
    if (c.writeMainOn)
        codecEncryptPage(
            c.writeMainKey, pageNumber, plain + walFrameHeaderSize, out + walFrameHeaderSize, pageSize);
    else
        std::memcpy(out + walFrameHeaderSize, plain + walFrameHeaderSize, pageSize);
    return walWriteFrame(f, offset, f->frameOut);
}

void walDropPending(FileState* f)
{
    f->pendingOffset = -1;
    f->pendingHave = 0;
    f->pendingWritten = false;
}

// Whatever is still collected goes out before any other operation. A header alone is the engine
// rewriting checksums it computed over the disk's content; part of a page is never written in the clear.
int walFlush(FileState* f)
{
    if (f->pendingOffset < 0)
        return SQLITE_OK;
    const int64_t offset = f->pendingOffset;
    const size_t have = f->pendingHave;
    const bool written = f->pendingWritten;
    walDropPending(f);
    if (written)
        return SQLITE_OK;
    if (have > walFrameHeaderSize)
        return SQLITE_IOERR_WRITE;
    return rawWrite(f, f->pending.data(), int(have), offset);
}

int walWrite(FileState* f, const void* buf, int amt, sqlite3_int64 off)
{
    CodecContext* c = f->ctx.get();
    if (c == nullptr || !c->keyed()) {
        f->lastFrameOffset = -1;
        return rawWrite(f, buf, amt, off);
    }
    const auto* in = static_cast<const uint8_t*>(buf);
    if (off < walHeaderSize) {
        int rc = walFlush(f);
        if (rc != SQLITE_OK)
            return rc;
        f->lastFrameOffset = -1;
        rc = rawWrite(f, buf, amt, off);
        if (rc == SQLITE_OK && off == 0 && amt >= walHeaderSize)
            walNoteHeader(f, in);
        return rc;
    }
    if (!walLayoutKnown(f))
        return SQLITE_IOERR_WRITE;
    const int64_t pageSize = f->walPageSize;
    const int64_t frameSize = walFrameHeaderSize + pageSize;
    if (f->pendingOffset >= 0 && off == f->pendingOffset + int64_t(f->pendingHave)) {
        if (int64_t(f->pendingHave) + amt > frameSize)
            return SQLITE_IOERR_WRITE;
        if (!f->pendingWritten)
            std::memcpy(f->pending.data() + f->pendingHave, in, size_t(amt));
        f->pendingHave += size_t(amt);
        if (int64_t(f->pendingHave) < frameSize)
            return SQLITE_OK;
        const int rc = f->pendingWritten ? SQLITE_OK : walFinishFrame(f);
        walDropPending(f);
        return rc;
    }
    int rc = walFlush(f);
    if (rc != SQLITE_OK)
        return rc;
    if ((off - walHeaderSize) % frameSize == 0 && amt <= frameSize) {
        f->pendingOffset = off;
        std::memcpy(buffer(f->pending, size_t(frameSize)), in, size_t(amt));
        f->pendingHave = size_t(amt);
        f->pendingWritten = false;
        if (amt < frameSize)
            return SQLITE_OK;
        rc = walFinishFrame(f);
        walDropPending(f);
        return rc;
    }
    if (amt == pageSize && (off - walHeaderSize - walFrameHeaderSize) % frameSize == 0) {
        // A page written again into its frame in the same transaction; the engine rewrites the checksums
        // from there on afterwards, reading the frames as they are on disk.
        uint8_t number[4];
        rc = rawRead(f, number, 4, off - walFrameHeaderSize);
        if (rc != SQLITE_OK)
            return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
        if (off - walFrameHeaderSize == f->lastFrameOffset)
            f->lastFrameOffset = -1;
        if (!c->writeMainOn)
            return rawWrite(f, buf, amt, off);
        uint8_t* out = buffer(f->scratch, size_t(amt));
        codecEncryptPage(c->writeMainKey, get32be(number), in, out, size_t(amt));
        return rawWrite(f, out, amt, off);
    }
    return rawWrite(f, buf, amt, off);
}

// With power-safe overwrite off, the engine pads a commit with copies of its last frame and syncs in the
// middle of the copy that crosses the sector boundary. A copy's page encrypts exactly like the original,
// so the split frame is completed from it and written whole before the sync.
int walSync(FileState* f)
{
    if (f->pendingOffset < 0 || f->pendingWritten)
        return SQLITE_OK;
    const int64_t frameSize = walFrameHeaderSize + f->walPageSize;
    const size_t compared = std::min<size_t>(f->pendingHave, 16);
    const bool copyOfLast = f->lastFrameOffset >= 0 && f->pendingOffset == f->lastFrameOffset + frameSize
        && std::memcmp(f->pending.data(), f->lastFrame.data(), compared) == 0;
    if (!copyOfLast)
        return walFlush(f);
    uint8_t* out = buffer(f->frameOut, size_t(frameSize));
    std::memcpy(out, f->lastFrame.data(), size_t(frameSize));
    const int rc = walWriteFrame(f, f->pendingOffset, f->frameOut);
    if (rc != SQLITE_OK)
        return rc;
    f->pendingWritten = true;
    return SQLITE_OK;
}

int walRead(FileState* f, void* buf, int amt, sqlite3_int64 off)
{
    CodecContext* c = f->ctx.get();
    if (c == nullptr || !c->keyed())
        return rawRead(f, buf, amt, off);
    int rc = walFlush(f);
    if (rc != SQLITE_OK)
        return rc;
    auto* out = static_cast<uint8_t*>(buf);
    if (off == 0 && amt >= walHeaderSize) {
        rc = rawRead(f, buf, amt, off);
        if (rc == SQLITE_OK)
            walNoteHeader(f, out);
        return rc;
    }
    if (!walLayoutKnown(f))
        return rawRead(f, buf, amt, off);
    const int64_t pageSize = f->walPageSize;
    const int64_t frameSize = walFrameHeaderSize + pageSize;
    // Whole frames (recovery, checksum rewriting) stay as they are on disk; a page alone is decrypted, also
    // its beginning alone (page 1 read under an assumed page size smaller than the true one).
    if (amt > pageSize || amt % 16 != 0 || off < walHeaderSize + walFrameHeaderSize
        || (off - walHeaderSize - walFrameHeaderSize) % frameSize != 0)
        return rawRead(f, buf, amt, off);
    uint8_t* frame = buffer(f->scratch, size_t(walFrameHeaderSize + amt));
    int got = 0;
    rc = readCounted(f, frame, int(walFrameHeaderSize + amt), off - walFrameHeaderSize, &got);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    if (got < walFrameHeaderSize + amt)
        return rawRead(f, buf, amt, off);
    const uint32_t pageNumber = get32be(frame);
    const uint8_t* image = frame + walFrameHeaderSize;
    if (c->readOn) {
        codecDecryptPage(c->readKey, pageNumber, image, out, size_t(amt));
    } else {
        std::memcpy(out, image, size_t(amt));
    }
    return SQLITE_OK;
}

// ---- temporary files -------------------------------------------------------------------------------------

void advanceCounter(uint8_t counter[16])
{
    for (int i = 15; i >= 0; --i)
        if (++counter[i] != 0)
            break;
}

void streamCrypt(FileState* f, uint8_t* data, size_t length, sqlite3_int64 off)
{
    uint8_t counter[16] {};
    const auto block = uint64_t(off) / 16;
    for (int i = 0; i < 8; ++i)
        counter[15 - i] = uint8_t(block >> (8 * i));
    f->streamKey.Info[2] = 0;
    if (const size_t skip = size_t(off % 16)) {
        uint8_t unused[16] {};
        aesCtrCrypt(unused, unused, skip, counter, advanceCounter, &f->streamKey);
    }
    aesCtrCrypt(data, data, length, counter, advanceCounter, &f->streamKey);
}

int streamRead(FileState* f, void* buf, int amt, sqlite3_int64 off)
{
    int got = 0;
    const int rc = readCounted(f, buf, amt, off, &got);
    if ((rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) && f->streamOn)
        streamCrypt(f, static_cast<uint8_t*>(buf), size_t(got), off);
    return rc;
}

int streamWrite(FileState* f, const void* buf, int amt, sqlite3_int64 off)
{
    if (!f->streamOn)
        return rawWrite(f, buf, amt, off);
    uint8_t* out = buffer(f->scratch, size_t(amt));
    std::memcpy(out, buf, size_t(amt));
    streamCrypt(f, out, size_t(amt), off);
    return rawWrite(f, out, amt, off);
}

// ---- rekey in place --------------------------------------------------------------------------------------

const uint8_t journalMagic[8] = { 0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7 };
// The journal header fills one sector of the smallest size the engine assumes; page records follow it.
constexpr int64_t rekeyJournalHeaderSize = 512;

// A file of the VFS beneath the codec, for the rekey's own use.
class InnerFile {
public:
    explicit InnerFile(sqlite3_vfs* vfs)
        : FVfs(vfs)
        , FSpace(size_t(vfs->szOsFile + 7) / 8)
    {
    }
    ~InnerFile() { close(); }
    InnerFile(const InnerFile&) = delete;
    InnerFile& operator=(const InnerFile&) = delete;

    int open(const char* name, int flags)
    {
        std::fill(FSpace.begin(), FSpace.end(), 0);
        int outFlags = 0;
        const int rc = FVfs->xOpen(FVfs, name, file(), flags, &outFlags);
        FOpen = file()->pMethods != nullptr;
        return rc != SQLITE_OK ? rc : (FOpen ? SQLITE_OK : SQLITE_CANTOPEN);
    }
    void close()
    {
        if (FOpen)
            file()->pMethods->xClose(file());
        FOpen = false;
    }
    sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(FSpace.data()); }
    int read(void* buf, int amt, int64_t off) { return file()->pMethods->xRead(file(), buf, amt, off); }
    int write(const void* buf, int amt, int64_t off)
    {
        return file()->pMethods->xWrite(file(), buf, amt, off);
    }
    int sync() { return file()->pMethods->xSync(file(), SQLITE_SYNC_NORMAL); }
    int truncate(int64_t size) { return file()->pMethods->xTruncate(file(), size); }
    int size(int64_t* out)
    {
        sqlite3_int64 n = 0;
        const int rc = file()->pMethods->xFileSize(file(), &n);
        *out = n;
        return rc;
    }

private:
    sqlite3_vfs* FVfs;
    std::vector<uint64_t> FSpace;
    bool FOpen = false;
};

// The size of a file beside the database (0 when there is none) and its first byte.
int peekFile(sqlite3_vfs* vfs, const char* name, int kind, int64_t* size, uint8_t* first)
{
    *size = 0;
    *first = 0;
    int exists = 0;
    int rc = vfs->xAccess(vfs, name, SQLITE_ACCESS_EXISTS, &exists);
    if (rc != SQLITE_OK || !exists)
        return rc;
    InnerFile file(vfs);
    rc = file.open(name, SQLITE_OPEN_READONLY | kind);
    if (rc == SQLITE_OK)
        rc = file.size(size);
    if (rc == SQLITE_OK && *size > 0)
        rc = file.read(first, 1, 0);
    return rc;
}

uint32_t journalChecksum(uint32_t init, const uint8_t* image, uint32_t pageSize)
{
    return init + journalChecksumSample(image, pageSize);
}

// Rewrites the database file of `f` under `newKey`, which the caller holds exclusively locked.
int rekeyLocked(FileState* f, sqlite3_vfs* inner, const uint8_t* newKey, const std::function<int()>& tick)
{
    CodecContext& c = *f->ctx;
    sqlite3_file* db = f->real;
    const char* journalName = sqlite3_filename_journal(f->databaseName);
    const char* walName = sqlite3_filename_wal(f->databaseName);
    if (journalName == nullptr || walName == nullptr)
        return SQLITE_CANTOPEN;
    // A journal left by a crash is the engine's to play back first, and pages in the log are not yet in
    // the file.
    int64_t size = 0;
    uint8_t first = 0;
    int rc = peekFile(inner, journalName, SQLITE_OPEN_MAIN_JOURNAL, &size, &first);
    if (rc == SQLITE_OK && size > 0 && first != 0)
        rc = SQLITE_BUSY;
    if (rc == SQLITE_OK)
        rc = peekFile(inner, walName, SQLITE_OPEN_WAL, &size, &first);
    if (rc == SQLITE_OK && size > 0)
        rc = SQLITE_BUSY;
    sqlite3_int64 fileSize = 0;
    if (rc == SQLITE_OK)
        rc = db->pMethods->xFileSize(db, &fileSize);
    if (rc != SQLITE_OK || fileSize == 0)
        return rc;

    // The page size as page 1 gives it under the current key: a file that does not read must not be
    // rewritten into noise under the new key.
    uint8_t head[32] {};
    rc = db->pMethods->xRead(db, head, sizeof head, 0);
    if (rc != SQLITE_OK)
        return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_NOTADB : rc;
    if (c.readOn)
        codecDecryptPage(c.readKey, 1, head, head, sizeof head);
    if (!isDatabaseHeader(head) || !codecIsPageSize(headerPageSize(head)))
        return SQLITE_NOTADB;
    const uint32_t pageSize = headerPageSize(head);
    const auto pageCount = uint32_t(fileSize / pageSize);
    const uint32_t lockPage = codecLockBytePage(pageSize);
    const int64_t recordSize = 8 + int64_t(pageSize);
    auto recordOffset = [&](uint32_t page) {
        return rekeyJournalHeaderSize + int64_t(page - 1 - (page > lockPage ? 1 : 0)) * recordSize;
    };

    // Every page as it is on disk goes to the journal, which is on disk before the file changes.
    InnerFile journal(inner);
    rc = journal.open(journalName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_JOURNAL);
    if (rc == SQLITE_OK)
        rc = journal.truncate(0);
    std::vector<uint8_t> header(size_t(rekeyJournalHeaderSize), 0);
    uint32_t checksumInit = 0;
    sqlite3_randomness(sizeof checksumInit, &checksumInit);
    std::memcpy(header.data(), journalMagic, sizeof journalMagic);
    put32be(header.data() + 12, checksumInit);
    put32be(header.data() + 16, pageCount);
    put32be(header.data() + 20, uint32_t(rekeyJournalHeaderSize));
    put32be(header.data() + 24, pageSize);
    if (rc == SQLITE_OK)
        rc = journal.write(header.data(), int(header.size()), 0);
    std::vector<uint8_t> record(static_cast<size_t>(recordSize));
    uint32_t records = 0;
    for (uint32_t page = 1; rc == SQLITE_OK && page <= pageCount; ++page) {
        if (page == lockPage)
            continue;
        rc = tick();
        if (rc == SQLITE_OK)
            rc = db->pMethods->xRead(db, record.data() + 4, int(pageSize), int64_t(page - 1) * pageSize);
        if (rc == SQLITE_OK) {
            put32be(record.data(), page);
            put32be(record.data() + 4 + pageSize, journalChecksum(checksumInit, record.data() + 4, pageSize));
            rc = journal.write(record.data(), int(recordSize), recordOffset(page));
            ++records;
        }
    }
    if (rc == SQLITE_OK)
        rc = journal.sync();
    if (rc == SQLITE_OK) {
        uint8_t count[4];
        put32be(count, records);
        rc = journal.write(count, 4, 8);
    }
    if (rc == SQLITE_OK)
        rc = journal.sync();

    // Then page by page under the new key; reads of the engine in between (a progress handler's) see each
    // page under the key it is stored under.
    AesContext newEncrypt {};
    c.rekeyNewOn = newKey != nullptr;
    if (newKey) {
        aes256ExpandEncryptKey(newKey, &newEncrypt);
        aes256ExpandDecryptKey(newKey, &c.rekeyReadKey);
    }
    c.rekeyDone = 0;
    c.rekeyRunning = rc == SQLITE_OK;
    std::vector<uint8_t> page(pageSize), out(pageSize);
    for (uint32_t number = 1; rc == SQLITE_OK && number <= pageCount; ++number) {
        if (number == lockPage)
            continue;
        rc = tick();
        const int64_t offset = int64_t(number - 1) * pageSize;
        if (rc == SQLITE_OK)
            rc = db->pMethods->xRead(db, page.data(), int(pageSize), offset);
        if (rc == SQLITE_OK) {
            if (c.readOn)
                codecDecryptPage(c.readKey, number, page.data(), page.data(), pageSize);
            if (newKey)
                codecEncryptPage(newEncrypt, number, page.data(), out.data(), pageSize);
            rc = db->pMethods->xWrite(db, newKey ? out.data() : page.data(), int(pageSize), offset);
            dropReadAhead(f); // pages the engine read ahead in between are stored otherwise now
        }
        if (rc == SQLITE_OK)
            c.rekeyDone = number;
    }
    if (rc == SQLITE_OK)
        rc = db->pMethods->xSync(db, SQLITE_SYNC_NORMAL);
    // The commit: a journal without content is no longer played back.
    if (rc == SQLITE_OK)
        rc = journal.truncate(0);
    if (rc == SQLITE_OK)
        rc = journal.sync();

    bool restored = rc == SQLITE_OK || !c.rekeyRunning;
    if (rc != SQLITE_OK && c.rekeyRunning) {
        // Stopped or failed halfway: the pages rewritten so far get their old images back from the
        // journal. Should that fail too, the journal stays for the engine to play back.
        int undo = SQLITE_OK;
        for (uint32_t number = 1; undo == SQLITE_OK && number <= c.rekeyDone; ++number) {
            if (number == lockPage)
                continue;
            undo = journal.read(page.data(), int(pageSize), recordOffset(number) + 4);
            if (undo == SQLITE_OK)
                undo = db->pMethods->xWrite(db, page.data(), int(pageSize), int64_t(number - 1) * pageSize);
            dropReadAhead(f);
        }
        if (undo == SQLITE_OK)
            undo = db->pMethods->xSync(db, SQLITE_SYNC_NORMAL);
        if (undo == SQLITE_OK)
            undo = journal.truncate(0);
        if (undo == SQLITE_OK)
            undo = journal.sync();
        restored = undo == SQLITE_OK;
    }
    c.rekeyRunning = false;
    c.rekeyDone = 0;
    std::memset(&c.rekeyReadKey, 0, sizeof c.rekeyReadKey);
    std::memset(&newEncrypt, 0, sizeof newEncrypt);
    journal.close();
    // A journal that the engine holds open (persistent journal modes) stays, empty, for it to reuse.
    if (restored && c.journalsOpen == 0)
        inner->xDelete(inner, journalName, 0);
    return rc;
}

} // namespace

// ---- io methods ------------------------------------------------------------------------------------------

struct CodecVfsAccess {
    static CodecVfs* self(sqlite3_vfs* vfs) { return static_cast<CodecVfs*>(vfs->pAppData); }
    static sqlite3_vfs* inner(sqlite3_vfs* vfs) { return self(vfs)->FInner; }

    static int xClose(sqlite3_file* file)
    {
        FileState* f = stateOf(file);
        if (f->kind == CodecVfs::FileKind::Wal)
            walFlush(f);
        const int rc = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
        CodecVfs* vfs = f->vfs;
        if (f->kind == CodecVfs::FileKind::Journal && f->ctx)
            --f->ctx->journalsOpen;
        if (f->kind == CodecVfs::FileKind::Main) {
            vfs->FDatabases.erase(f->databaseName);
            f->ctx->databaseFile = nullptr;
        }
        delete f;
        file->pMethods = nullptr;
        vfs->fileClosed();
        return rc;
    }

    static void ioHook(sqlite3_file* file)
    {
        const CodecVfs* vfs = stateOf(file)->vfs;
        if (vfs->FIoHook)
            vfs->FIoHook(vfs->FIoHookArg);
    }

    static int xRead(sqlite3_file* file, void* buf, int amt, sqlite3_int64 off)
    {
        ioHook(file);
        return codecGuard(SQLITE_IOERR_NOMEM, [&] {
            FileState* f = stateOf(file);
            switch (f->kind) {
            case CodecVfs::FileKind::Main:
                return mainRead(f, buf, amt, off);
            case CodecVfs::FileKind::Journal:
                return journalRead(f, buf, amt, off);
            case CodecVfs::FileKind::Wal:
                return walRead(f, buf, amt, off);
            case CodecVfs::FileKind::Temp:
                return streamRead(f, buf, amt, off);
            default:
                return rawRead(f, buf, amt, off);
            }
        });
    }

    static int xWrite(sqlite3_file* file, const void* buf, int amt, sqlite3_int64 off)
    {
        ioHook(file);
        dropReadAhead(stateOf(file));
        return codecGuard(SQLITE_IOERR_NOMEM, [&] {
            FileState* f = stateOf(file);
            switch (f->kind) {
            case CodecVfs::FileKind::Main:
                return mainWrite(f, buf, amt, off);
            case CodecVfs::FileKind::Journal:
                return journalWrite(f, buf, amt, off);
            case CodecVfs::FileKind::Wal:
                return walWrite(f, buf, amt, off);
            case CodecVfs::FileKind::Temp:
                return streamWrite(f, buf, amt, off);
            default:
                return rawWrite(f, buf, amt, off);
            }
        });
    }

    static int xTruncate(sqlite3_file* file, sqlite3_int64 size)
    {
        dropReadAhead(stateOf(file));
        return codecGuard(SQLITE_IOERR_NOMEM, [&] {
            FileState* f = stateOf(file);
            if (f->kind == CodecVfs::FileKind::Wal) {
                const int rc = walFlush(f);
                if (rc != SQLITE_OK)
                    return rc;
                f->lastFrameOffset = -1;
            }
            return f->real->pMethods->xTruncate(f->real, size);
        });
    }

    static int xSync(sqlite3_file* file, int flags)
    {
        return codecGuard(SQLITE_IOERR_NOMEM, [&] {
            FileState* f = stateOf(file);
            if (f->kind == CodecVfs::FileKind::Wal) {
                const int rc = walSync(f);
                if (rc != SQLITE_OK)
                    return rc;
            }
            return f->real->pMethods->xSync(f->real, flags);
        });
    }

    static int xFileSize(sqlite3_file* file, sqlite3_int64* size)
    {
        return codecGuard(SQLITE_IOERR_NOMEM, [&] {
            FileState* f = stateOf(file);
            if (f->kind == CodecVfs::FileKind::Wal) {
                const int rc = walFlush(f);
                if (rc != SQLITE_OK)
                    return rc;
            }
            return f->real->pMethods->xFileSize(f->real, size);
        });
    }

    static int xLock(sqlite3_file* file, int lock)
    {
        dropReadAhead(stateOf(file));
        FileState* f = stateOf(file);
        if (f->rekeyHeld) {
            if (lock > SQLITE_LOCK_SHARED)
                return SQLITE_BUSY;
            f->engineLock = std::max(f->engineLock, lock);
            return SQLITE_OK;
        }
        const int rc = f->real->pMethods->xLock(f->real, lock);
        if (rc == SQLITE_OK)
            f->engineLock = std::max(f->engineLock, lock);
        return rc;
    }

    static int xUnlock(sqlite3_file* file, int lock)
    {
        dropReadAhead(stateOf(file));
        FileState* f = stateOf(file);
        if (f->rekeyHeld) {
            f->engineLock = std::min(f->engineLock, lock);
            return SQLITE_OK;
        }
        const int rc = f->real->pMethods->xUnlock(f->real, lock);
        if (rc == SQLITE_OK)
            f->engineLock = std::min(f->engineLock, lock);
        return rc;
    }

    static int xCheckReservedLock(sqlite3_file* file, int* out)
    {
        sqlite3_file* real = stateOf(file)->real;
        return real->pMethods->xCheckReservedLock(real, out);
    }

    static int xFileControl(sqlite3_file* file, int op, void* arg)
    {
        dropReadAhead(stateOf(file));
        FileState* f = stateOf(file);
        if (op == SQLITE_FCNTL_PRAGMA && f->errorArmed) {
            auto** args = static_cast<char**>(arg);
            if (args[1] && sqlite3_stricmp(args[1], codecErrorPragma) == 0) {
                f->errorArmed = false;
                args[0] = sqlite3_mprintf("%s", f->errorMessage.c_str());
                return f->errorCode;
            }
        }
        if (op == SQLITE_FCNTL_PRAGMA && f->kind == CodecVfs::FileKind::Main && f->ctx->keyed()) {
            // An encrypted database keeps its page size (also through VACUUM) once it holds pages.
            auto** args = static_cast<char**>(arg);
            sqlite3_int64 size = 0;
            if (args[1] && args[2] && sqlite3_stricmp(args[1], "page_size") == 0
                && f->real->pMethods->xFileSize(f->real, &size) == SQLITE_OK && size > 0)
                return SQLITE_OK;
        }
        return f->real->pMethods->xFileControl(f->real, op, arg);
    }

    static int xSectorSize(sqlite3_file* file)
    {
        sqlite3_file* real = stateOf(file)->real;
        return real->pMethods->xSectorSize(real);
    }

    static int xDeviceCharacteristics(sqlite3_file* file)
    {
        sqlite3_file* real = stateOf(file)->real;
        return real->pMethods->xDeviceCharacteristics(real);
    }

    static int xShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out)
    {
        sqlite3_file* real = stateOf(file)->real;
        return real->pMethods->xShmMap(real, page, size, extend, out);
    }

    static int xShmLock(sqlite3_file* file, int offset, int n, int flags)
    {
        dropReadAhead(stateOf(file));
        sqlite3_file* real = stateOf(file)->real;
        return real->pMethods->xShmLock(real, offset, n, flags);
    }

    static void xShmBarrier(sqlite3_file* file)
    {
        sqlite3_file* real = stateOf(file)->real;
        real->pMethods->xShmBarrier(real);
    }

    static int xShmUnmap(sqlite3_file* file, int deleteFlag)
    {
        sqlite3_file* real = stateOf(file)->real;
        return real->pMethods->xShmUnmap(real, deleteFlag);
    }

    // Version 2: the shared-memory calls of the log, but no memory-mapped fetch, so that every page of
    // every file passes through xRead.
    static const sqlite3_io_methods methods;

    static int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        CodecVfs* self = CodecVfsAccess::self(vfs);
        auto* cf = reinterpret_cast<CodecFile*>(file);
        cf->base.pMethods = nullptr;
        cf->state = nullptr;
        auto* real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + realFileOffset);
        std::memset(real, 0, size_t(self->FInner->szOsFile));
        auto* f = new (std::nothrow) FileState;
        if (f == nullptr)
            return SQLITE_NOMEM;
        std::shared_ptr<CodecContext> ctx;
        if (flags & SQLITE_OPEN_MAIN_DB) {
            ctx = std::shared_ptr<CodecContext>(new (std::nothrow) CodecContext);
            if (!ctx) {
                delete f;
                return SQLITE_NOMEM;
            }
        }
        const int rc = self->FInner->xOpen(self->FInner, name, real, flags, outFlags);
        if (rc != SQLITE_OK || real->pMethods == nullptr) {
            delete f;
            return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
        }
        f->vfs = self;
        f->real = real;
        if (flags & SQLITE_OPEN_MAIN_DB) {
            f->kind = CodecVfs::FileKind::Main;
            f->ctx = ctx;
            ctx->databaseFile = real;
            f->databaseName = name;
            if (self->FPendingSet) {
                self->FPendingSet = false;
                if (self->FPendingOn)
                    codecInstallKey(ctx.get(), self->FPendingKey);
            } else if (self->FMainContext && self->FMainContext->readOn) {
                codecInstallKey(ctx.get(), self->FMainContext->derivedKey);
            }
            if (name) {
                try {
                    self->FDatabases[name] = ctx;
                } catch (...) {
                    real->pMethods->xClose(real);
                    delete f;
                    return SQLITE_NOMEM;
                }
            }
        } else if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) {
            f->kind = flags & SQLITE_OPEN_WAL ? CodecVfs::FileKind::Wal : CodecVfs::FileKind::Journal;
            if (name) {
                const auto it = self->FDatabases.find(sqlite3_filename_database(name));
                if (it != self->FDatabases.end())
                    f->ctx = it->second.lock();
            }
            if (f->kind == CodecVfs::FileKind::Journal && f->ctx)
                ++f->ctx->journalsOpen;
        } else if (flags
            & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL
                | SQLITE_OPEN_TRANSIENT_DB)) {
            f->kind = CodecVfs::FileKind::Temp;
            uint8_t key[32];
            sqlite3_randomness(sizeof key, key);
            f->streamOn = aes256ExpandEncryptKey(key, &f->streamKey) == 0;
            std::memset(key, 0, sizeof key);
        }
        cf->state = f;
        cf->base.pMethods = &methods;
        ++self->FOpenFiles;
        return SQLITE_OK;
    }

    static int xDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
    {
        return inner(vfs)->xDelete(inner(vfs), name, syncDir);
    }
    static int xAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out)
    {
        return inner(vfs)->xAccess(inner(vfs), name, flags, out);
    }
    static int xFullPathname(sqlite3_vfs* vfs, const char* name, int n, char* out)
    {
        return inner(vfs)->xFullPathname(inner(vfs), name, n, out);
    }
    static void* xDlOpen(sqlite3_vfs* vfs, const char* name) { return inner(vfs)->xDlOpen(inner(vfs), name); }
    static void xDlError(sqlite3_vfs* vfs, int n, char* out) { inner(vfs)->xDlError(inner(vfs), n, out); }
    static void (*xDlSym(sqlite3_vfs* vfs, void* lib, const char* symbol))(void)
    {
        return inner(vfs)->xDlSym(inner(vfs), lib, symbol);
    }
    static void xDlClose(sqlite3_vfs* vfs, void* lib) { inner(vfs)->xDlClose(inner(vfs), lib); }
    static int xRandomness(sqlite3_vfs* vfs, int n, char* out)
    {
        return inner(vfs)->xRandomness(inner(vfs), n, out);
    }
    static int xSleep(sqlite3_vfs* vfs, int micro) { return inner(vfs)->xSleep(inner(vfs), micro); }
    static int xCurrentTime(sqlite3_vfs* vfs, double* out)
    {
        return inner(vfs)->xCurrentTime(inner(vfs), out);
    }
    static int xGetLastError(sqlite3_vfs* vfs, int n, char* out)
    {
        return inner(vfs)->xGetLastError ? inner(vfs)->xGetLastError(inner(vfs), n, out) : 0;
    }
    static int xCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
    {
        return inner(vfs)->xCurrentTimeInt64(inner(vfs), out);
    }
};

const sqlite3_io_methods CodecVfsAccess::methods = {
    2,
    CodecVfsAccess::xClose,
    CodecVfsAccess::xRead,
    CodecVfsAccess::xWrite,
    CodecVfsAccess::xTruncate,
    CodecVfsAccess::xSync,
    CodecVfsAccess::xFileSize,
    CodecVfsAccess::xLock,
    CodecVfsAccess::xUnlock,
    CodecVfsAccess::xCheckReservedLock,
    CodecVfsAccess::xFileControl,
    CodecVfsAccess::xSectorSize,
    CodecVfsAccess::xDeviceCharacteristics,
    CodecVfsAccess::xShmMap,
    CodecVfsAccess::xShmLock,
    CodecVfsAccess::xShmBarrier,
    CodecVfsAccess::xShmUnmap,
    nullptr,
    nullptr,
};

CodecVfs* CodecVfs::create()
{
    sqlite3_vfs* inner = sqlite3_vfs_find(nullptr);
    if (inner == nullptr || inner->iVersion < 2)
        return nullptr;
    auto* self = new (std::nothrow) CodecVfs;
    if (self == nullptr)
        return nullptr;
    static std::atomic<unsigned> serial { 0 };
    self->FName = "qs-codec-" + std::to_string(++serial);
    self->FInner = inner;
    sqlite3_vfs& v = self->FBase;
    v.iVersion = 2;
    v.szOsFile = realFileOffset + inner->szOsFile;
    v.mxPathname = inner->mxPathname;
    v.zName = self->FName.c_str();
    v.pAppData = self;
    v.xOpen = CodecVfsAccess::xOpen;
    v.xDelete = CodecVfsAccess::xDelete;
    v.xAccess = CodecVfsAccess::xAccess;
    v.xFullPathname = CodecVfsAccess::xFullPathname;
    v.xDlOpen = CodecVfsAccess::xDlOpen;
    v.xDlError = CodecVfsAccess::xDlError;
    v.xDlSym = CodecVfsAccess::xDlSym;
    v.xDlClose = CodecVfsAccess::xDlClose;
    v.xRandomness = CodecVfsAccess::xRandomness;
    v.xSleep = CodecVfsAccess::xSleep;
    v.xCurrentTime = CodecVfsAccess::xCurrentTime;
    v.xGetLastError = CodecVfsAccess::xGetLastError;
    v.xCurrentTimeInt64 = CodecVfsAccess::xCurrentTimeInt64;
    if (sqlite3_vfs_register(&v, 0) != SQLITE_OK) {
        delete self;
        return nullptr;
    }
    return self;
}

CodecVfs* CodecVfs::ofConnection(sqlite3* db)
{
    sqlite3_vfs* vfs = nullptr;
    if (db == nullptr || sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK
        || vfs == nullptr || vfs->xOpen != CodecVfsAccess::xOpen)
        return nullptr;
    return static_cast<CodecVfs*>(vfs->pAppData);
}

void CodecVfs::release()
{
    FReleased = true;
    if (FOpenFiles == 0) {
        sqlite3_vfs_unregister(&FBase);
        delete this;
    }
}

void CodecVfs::fileClosed()
{
    if (--FOpenFiles == 0 && FReleased) {
        sqlite3_vfs_unregister(&FBase);
        delete this;
    }
}

void CodecVfs::setPendingKey(const uint8_t* derived)
{
    FPendingSet = true;
    FPendingOn = derived != nullptr;
    if (derived)
        std::memcpy(FPendingKey, derived, codecDerivedKeyLength);
    else
        std::memset(FPendingKey, 0, codecDerivedKeyLength);
}

CodecVfs::FileKind CodecVfs::kindOf(sqlite3_file* file)
{
    if (file == nullptr || file->pMethods == nullptr)
        return FileKind::None;
    if (file->pMethods != &CodecVfsAccess::methods)
        return FileKind::Foreign;
    return stateOf(file)->kind;
}

std::shared_ptr<CodecContext> CodecVfs::contextOf(sqlite3_file* file)
{
    if (kindOf(file) != FileKind::Main)
        return nullptr;
    return stateOf(file)->ctx;
}

int CodecVfs::rekey(sqlite3_file* file, const uint8_t* newKey, const std::function<int()>& tick)
{
    if (kindOf(file) != FileKind::Main)
        return SQLITE_MISUSE;
    FileState* f = stateOf(file);
    sqlite3_file* real = f->real;
    // The locks the engine itself takes for a write transaction; nobody else may hold any.
    int rc = SQLITE_OK;
    for (const int lock : { SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE }) {
        if (rc == SQLITE_OK && f->engineLock < lock)
            rc = real->pMethods->xLock(real, lock);
    }
    if (rc == SQLITE_OK) {
        // Pages read ahead of a scan are in the file's present encryption.
        dropReadAhead(f);
        f->rekeyHeld = true;
        rc = codecGuard(SQLITE_NOMEM, [&] { return rekeyLocked(f, f->vfs->FInner, newKey, tick); });
        dropReadAhead(f);
        f->rekeyHeld = false;
        if (rc == SQLITE_OK) {
            if (newKey)
                codecInstallKey(f->ctx.get(), newKey);
            else
                codecRemoveKey(f->ctx.get());
        }
    }
    real->pMethods->xUnlock(real, f->engineLock);
    return rc;
}

bool CodecVfs::armError(sqlite3_file* file, const std::string& message, int code)
{
    if (kindOf(file) != FileKind::Main)
        return false;
    FileState* f = stateOf(file);
    f->errorMessage = message;
    f->errorCode = code;
    f->errorArmed = true;
    return true;
}

void CodecVfs::disarmError(sqlite3_file* file)
{
    if (kindOf(file) != FileKind::Main)
        return;
    FileState* f = stateOf(file);
    f->errorArmed = false;
    f->errorMessage.clear();
}
