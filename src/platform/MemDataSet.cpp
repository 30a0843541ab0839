#include "platform/MemDataSet.h"
#include "platform/QsException.h"
#include "platform/SQLiteQuery.h"
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <sys/mman.h>

namespace {

constexpr std::size_t kFirstArea = 4096;
// The size of the kernel's huge pages: areas this large are offered to it in such pages, which spares
// most of the page faults of filling a large result.
constexpr std::size_t kHugeArea = std::size_t(2) << 20;

// How one column of one chunk is kept.
enum TEncoding : std::uint8_t {
    enNull, // every cell NULL; no payload
    enInteger, // base + row * stride + an unsigned residual of `width` bytes per row
    enReal, // 8 bytes per row
    enText, // end offsets of `width` bytes per row, then the bytes
    enBlob, // as enText
    enMixed, // one type byte and one 8-byte slot per row, then length-prefixed texts and blobs
};

// The start of every column block. The rows' NULL bitmap, when there are NULLs in a block of a single
// storage class, follows it, then the payload.
struct TBlockHeader {
    std::uint64_t size; // bytes of the whole block
    std::uint64_t base;
    std::uint64_t stride;
    std::uint32_t rows;
    TEncoding encoding;
    std::uint8_t width;
    std::uint8_t hasNulls;
    std::uint8_t reserved;
};
static_assert(sizeof(TBlockHeader) == 32);

constexpr std::size_t BitmapBytes(std::size_t rows)
{
    return (rows + 7) / 8;
}

std::uint64_t BitsOf(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

double DoubleOf(std::uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Unsigned values of 0 to 8 bytes, little-endian whatever the machine.
std::uint64_t LoadWidth(const unsigned char* p, int width)
{
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, std::size_t(width));
    } else {
        for (int i = width - 1; i >= 0; --i)
            v = (v << 8) | p[i];
    }
    return v;
}

template <int Width> void StoreFixed(unsigned char* p, std::uint64_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, std::size_t(Width));
    } else {
        for (int i = 0; i < Width; ++i, v >>= 8)
            p[i] = static_cast<unsigned char>(v);
    }
}

// Stores value(r) for every row at `width` bytes a row; the loop is made once per width so the stores
// stay plain moves.
template <class F> void StoreColumn(unsigned char* p, int rows, int width, F value)
{
    auto run = [&]<int W>() {
        for (int r = 0; r < rows; ++r)
            StoreFixed<W>(p + std::size_t(r) * W, value(r));
    };
    switch (width) {
    case 1:
        run.template operator()<1>();
        break;
    case 2:
        run.template operator()<2>();
        break;
    case 3:
        run.template operator()<3>();
        break;
    case 4:
        run.template operator()<4>();
        break;
    case 5:
        run.template operator()<5>();
        break;
    case 6:
        run.template operator()<6>();
        break;
    case 7:
        run.template operator()<7>();
        break;
    case 8:
        run.template operator()<8>();
        break;
    default: // nothing to store
        break;
    }
}

int WidthOf(std::uint64_t range)
{
    return (std::bit_width(range) + 7) / 8;
}

std::size_t VarintSize(std::size_t n)
{
    std::size_t bytes = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++bytes;
    }
    return bytes;
}

unsigned char* WriteVarint(unsigned char* p, std::size_t n)
{
    while (n >= 0x80) {
        *p++ = static_cast<unsigned char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    *p++ = static_cast<unsigned char>(n);
    return p;
}

QByteArrayView ReadVarintValue(const unsigned char* p)
{
    std::size_t size = 0;
    int shift = 0;
    while (*p & 0x80) {
        size |= std::size_t(*p++ & 0x7F) << shift;
        shift += 7;
    }
    size |= std::size_t(*p++) << shift;
    return QByteArrayView(reinterpret_cast<const char*>(p), qsizetype(size));
}

// Most texts and blobs of a result are short: copied with a few fixed-size moves instead of a call.
inline void CopyBytes(char* dst, const char* src, std::size_t n)
{
    if (n >= 16 && n <= 32) {
        std::memcpy(dst, src, 16);
        std::memcpy(dst + n - 16, src + n - 16, 16);
    } else if (n >= 8 && n < 16) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = src[i];
    } else {
        std::memcpy(dst, src, n);
    }
}

// Reals as the engine turns them into text (CAST, sqlite3_column_text): through its own printf, whose
// digits, exponent ("1.0e+20") and infinities ("Inf") differ from those of the C library and Qt.
QString RealText(double v)
{
    char text[48];
    sqlite3_snprintf(int(sizeof text), text, "%!.15g", v);
    return QString::fromLatin1(text);
}

} // namespace

// The rows of the chunk being filled, one column: types and values side by side, texts and blobs in one
// growing buffer.
struct TMemDataSet::Stage {
    TCellType type[kChunkRows];
    std::uint64_t slot[kChunkRows]; // integer, bits of a real, or the offset of text and blob bytes
    std::uint32_t length[kChunkRows]; // bytes of a text or blob (the engine caps values below 2 GB)
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
    std::size_t capacity = 0;

    [[gnu::always_inline]] void Append(int row, TCellType t, const char* data, std::size_t size)
    {
        if (capacity - used < size)
            Grow(size);
        CopyBytes(bytes.get() + used, data, size);
        type[row] = t;
        slot[row] = used;
        length[row] = std::uint32_t(size);
        used += size;
    }

    [[gnu::noinline]] void Grow(std::size_t size)
    {
        const std::size_t want = std::max({ used + size, capacity * 2, std::size_t(4096) });
        std::unique_ptr<char[]> grown(new char[want]);
        if (used)
            std::memcpy(grown.get(), bytes.get(), used);
        bytes = std::move(grown);
        capacity = want;
    }

    QByteArrayView View(int row) const
    {
        return QByteArrayView(bytes.get() + slot[row], qsizetype(length[row]));
    }

    // The encoding and size of one column block of the first `rows` rows, and the block itself.
    TBlockHeader Plan(int rows) const;
    void Write(const TBlockHeader& h, unsigned char* block) const;
};

TBlockHeader TMemDataSet::Stage::Plan(int rows) const
{
    // Which storage classes occur: a scan for each of the five is far cheaper than a pass over the rows.
    unsigned present = 0;
    for (unsigned t = 0; t <= unsigned(TCellType::ctBlob); ++t)
        if (std::memchr(type, int(t), std::size_t(rows)))
            present |= 1u << t;
    const bool nulls = present & (1u << unsigned(TCellType::ctNull));
    present &= ~(1u << unsigned(TCellType::ctNull));

    TBlockHeader h {};
    h.rows = std::uint32_t(rows);
    std::size_t payload = 0;
    if (present == 0) {
        h.encoding = enNull;
    } else if (std::has_single_bit(present)) {
        h.hasNulls = nulls;
        const auto only = TCellType(std::countr_zero(present));
        switch (only) {
        case TCellType::ctInteger: {
            // Two candidates: offsets from the smallest value, and offsets from the line through the
            // first two rows (which makes a run of row ids cost nothing); the narrower wins.
            const bool linear
                = rows >= 2 && type[0] == TCellType::ctInteger && type[1] == TCellType::ctInteger;
            const std::uint64_t start = slot[0], step = linear ? slot[1] - slot[0] : 0;
            std::int64_t lo = INT64_MAX, hi = INT64_MIN, rlo = INT64_MAX, rhi = INT64_MIN;
            auto measure = [&](int r) {
                const auto v = std::int64_t(slot[r]);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                const auto residual = std::int64_t(slot[r] - start - std::uint64_t(r) * step);
                rlo = std::min(rlo, residual);
                rhi = std::max(rhi, residual);
            };
            if (nulls) {
                for (int r = 0; r < rows; ++r)
                    if (type[r] == TCellType::ctInteger)
                        measure(r);
            } else {
                for (int r = 0; r < rows; ++r)
                    measure(r);
            }
            const int plainWidth = WidthOf(std::uint64_t(hi) - std::uint64_t(lo));
            const int lineWidth = linear ? WidthOf(std::uint64_t(rhi) - std::uint64_t(rlo)) : 9;
            h.encoding = enInteger;
            if (lineWidth < plainWidth) {
                h.width = std::uint8_t(lineWidth);
                h.base = start + std::uint64_t(rlo);
                h.stride = step;
            } else {
                h.width = std::uint8_t(plainWidth);
                h.base = std::uint64_t(lo);
                h.stride = 0;
            }
            payload = std::size_t(rows) * h.width;
            break;
        }
        case TCellType::ctReal:
            h.encoding = enReal;
            payload = std::size_t(rows) * 8;
            break;
        default: // texts or blobs: all the bytes gathered are theirs
            h.encoding = only == TCellType::ctText ? enText : enBlob;
            h.width = used <= 0xFFFF ? 2 : used <= 0xFFFFFFFF ? 4 : 8;
            payload = std::size_t(rows) * h.width + used;
            break;
        }
    } else {
        h.encoding = enMixed;
        std::size_t prefixes = 0;
        for (int r = 0; r < rows; ++r)
            if (type[r] == TCellType::ctText || type[r] == TCellType::ctBlob)
                prefixes += VarintSize(length[r]);
        payload = std::size_t(rows) * 9 + prefixes + used;
    }

    h.size = sizeof(TBlockHeader) + (h.hasNulls ? BitmapBytes(std::size_t(rows)) : 0) + payload;
    return h;
}

void TMemDataSet::Stage::Write(const TBlockHeader& h, unsigned char* block) const
{
    const int rows = int(h.rows);
    std::memcpy(block, &h, sizeof h);
    unsigned char* p = block + sizeof(TBlockHeader);
    if (h.hasNulls) {
        const std::size_t bitmap = BitmapBytes(std::size_t(rows));
        std::memset(p, 0, bitmap);
        for (int r = 0; r < rows; ++r)
            if (type[r] == TCellType::ctNull)
                p[r >> 3] |= static_cast<unsigned char>(1u << (r & 7));
        p += bitmap;
    }
    // Without NULLs every row holds the block's one storage class, and the loops need not ask.
    switch (h.encoding) {
    case enNull:
        break;
    case enInteger:
        if (h.hasNulls)
            StoreColumn(p, rows, h.width, [&](int r) {
                return type[r] == TCellType::ctInteger ? slot[r] - h.base - std::uint64_t(r) * h.stride : 0;
            });
        else
            StoreColumn(
                p, rows, h.width, [&](int r) { return slot[r] - h.base - std::uint64_t(r) * h.stride; });
        break;
    case enReal:
        if (h.hasNulls)
            StoreColumn(p, rows, 8, [&](int r) { return type[r] == TCellType::ctReal ? slot[r] : 0; });
        else
            StoreColumn(p, rows, 8, [&](int r) { return slot[r]; });
        break;
    case enText:
    case enBlob: {
        // The column's bytes were gathered in row order, NULLs adding none: they are the text area as is.
        if (used)
            std::memcpy(p + std::size_t(rows) * h.width, bytes.get(), used);
        if (h.hasNulls) {
            std::uint64_t end = 0;
            StoreColumn(p, rows, h.width, [&](int r) {
                if (type[r] != TCellType::ctNull)
                    end = slot[r] + length[r];
                return end;
            });
        } else {
            StoreColumn(p, rows, h.width, [&](int r) { return slot[r] + length[r]; });
        }
        break;
    }
    case enMixed: {
        unsigned char* cellSlots = p + rows;
        unsigned char* text = cellSlots + std::size_t(rows) * 8;
        unsigned char* out = text;
        for (int r = 0; r < rows; ++r) {
            p[r] = static_cast<unsigned char>(type[r]);
            std::uint64_t v = slot[r];
            if (type[r] == TCellType::ctText || type[r] == TCellType::ctBlob) {
                v = std::uint64_t(out - text);
                out = WriteVarint(out, length[r]);
                if (length[r])
                    std::memcpy(out, bytes.get() + slot[r], length[r]);
                out += length[r];
            } else if (type[r] == TCellType::ctNull) {
                v = 0;
            }
            StoreFixed<8>(cellSlots + std::size_t(r) * 8, v);
        }
        break;
    }
    }
}

TMemDataSet::TMemDataSet() = default;

TMemDataSet::~TMemDataSet()
{
    FreeAreas();
}

void TMemDataSet::Clear()
{
    FActive = false;
    FFields.clear();
    FRecordCount = 0;
    FSealedRows = 0;
    FBlocks.clear();
    FBlocks.shrink_to_fit();
    FreeAreas();
    FStage.reset();
}

namespace {

std::atomic<std::size_t> MappedTotal { 0 };

// Areas of one huge page that a result set let go, kept for the next one: a statement run again gets its
// memory without the kernel clearing it once more. A few dozen megabytes at most.
constexpr std::size_t kKeptAreas = 32;

struct TKeptAreas {
    std::mutex lock;
    std::vector<void*> areas;

    ~TKeptAreas()
    {
        for (void* a : areas)
            munmap(a, kHugeArea);
    }
    void* Take()
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (areas.empty())
            return nullptr;
        void* a = areas.back();
        areas.pop_back();
        return a;
    }
    bool Keep(void* a)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (areas.size() >= kKeptAreas)
            return false;
        areas.push_back(a);
        return true;
    }
};

TKeptAreas& KeptAreas()
{
    static TKeptAreas kept;
    return kept;
}

// A region of whole huge pages, aligned to their size so that the kernel can back it with them.
unsigned char* MapHugeArea(std::size_t size)
{
    if (size == kHugeArea)
        if (void* kept = KeptAreas().Take()) {
            MappedTotal += size;
            return static_cast<unsigned char*>(kept);
        }
    void* raw = mmap(nullptr, size + kHugeArea, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (at + kHugeArea - 1) & ~std::uintptr_t(kHugeArea - 1);
    const std::size_t head = start - at;
    if (head)
        munmap(raw, head);
    if (kHugeArea - head)
        munmap(reinterpret_cast<void*>(start + size), kHugeArea - head);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
#endif
    MappedTotal += size;
    return reinterpret_cast<unsigned char*>(start);
}

} // namespace

std::size_t TMemDataSet::MappedBytes()
{
    return MappedTotal.load();
}

void TMemDataSet::FreeAreas()
{
    for (const TArea& a : FAreas) {
        if (a.mapped) {
            MappedTotal -= a.size;
            if (a.size != kHugeArea || !KeptAreas().Keep(a.data))
                munmap(a.data, a.size);
        } else {
            std::free(a.data);
        }
    }
    FAreas.clear();
    FAreas.shrink_to_fit();
    FAreaBytes = 0;
    FAreaCursor = nullptr;
    FAreaLeft = 0;
}

unsigned char* TMemDataSet::NewArea(std::size_t size)
{
    if (FAreas.size() == FAreas.capacity())
        FAreas.reserve(FAreas.size() * 2 + 8);
    const bool mapped = size == kHugeArea;
    unsigned char* p = mapped ? MapHugeArea(size) : static_cast<unsigned char*>(std::malloc(size));
    if (!p)
        throw std::bad_alloc();
    FAreas.push_back({ p, size, mapped });
    FAreaBytes += size;
    return p;
}

unsigned char* TMemDataSet::Allocate(std::size_t size)
{
    size = (size + 7) & ~std::size_t(7);
    if (size > FAreaLeft) {
        // Each area is as large as all before it together, up to one huge page; a block too large for
        // that gets an area of its own, and the current area stays in use.
        const std::size_t next = std::clamp(FAreaBytes, kFirstArea, kHugeArea);
        if (size > next / 4)
            return NewArea(size);
        FAreaCursor = NewArea(next);
        FAreaLeft = next;
    }
    unsigned char* p = FAreaCursor;
    FAreaCursor += size;
    FAreaLeft -= size;
    return p;
}

void TMemDataSet::SetFields(std::vector<TFieldDef> fields)
{
    Clear();
    FFields = std::move(fields);
    FActive = true;
}

int TMemDataSet::FieldIndex(const QString& name) const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (FFields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TMemDataSet::Stage& TMemDataSet::StageOf(int field)
{
    return FStage[std::size_t(field)];
}

void TMemDataSet::BeginRecord()
{
    if (!FStage) {
        if (FSealedRows & (kChunkRows - 1))
            Restage();
        else
            FStage.reset(new Stage[std::size_t(FieldCount())]);
    } else if (FRecordCount - FSealedRows == kChunkRows) {
        SealStage();
    }
}

void TMemDataSet::StoreBytes(int field, TCellType type, const char* data, std::size_t size)
{
    StageOf(field).Append(FRecordCount - FSealedRows, type, data, size);
}

void TMemDataSet::SealStage()
{
    const int rows = FRecordCount - FSealedRows;
    if (!FStage || rows <= 0)
        return;
    const std::size_t fieldCount = std::size_t(FieldCount());
    if (FBlocks.capacity() - FBlocks.size() < fieldCount)
        FBlocks.reserve(std::max(FBlocks.capacity() * 2, FBlocks.size() + fieldCount));
    // A chunk is listed whole or not at all.
    const std::size_t listed = FBlocks.size();
    try {
        for (std::size_t f = 0; f < fieldCount; ++f) {
            const Stage& s = FStage[f];
            const TBlockHeader h = s.Plan(rows);
            unsigned char* block = Allocate(h.size);
            s.Write(h, block);
            FBlocks.push_back(block);
        }
    } catch (...) {
        FBlocks.resize(listed);
        throw;
    }
    FSealedRows = FRecordCount;
    for (std::size_t f = 0; f < fieldCount; ++f)
        FStage[f].used = 0;
}

void TMemDataSet::Restage()
{
    const int fieldCount = FieldCount();
    const int rows = FSealedRows & (kChunkRows - 1);
    const int first = FSealedRows - rows;
    std::unique_ptr<Stage[]> stage(new Stage[std::size_t(fieldCount)]);
    for (int f = 0; f < fieldCount; ++f)
        for (int r = 0; r < rows; ++r) {
            const Cell c = Read(first + r, f);
            Stage& s = stage[std::size_t(f)];
            if (c.type == TCellType::ctText || c.type == TCellType::ctBlob) {
                s.Append(r, c.type, c.bytes.data(), std::size_t(c.bytes.size()));
            } else {
                s.type[r] = c.type;
                s.slot[r] = c.bits;
            }
        }
    // The space of the blocks let go stays with their area.
    FBlocks.resize(FBlocks.size() - std::size_t(fieldCount));
    FSealedRows = first;
    FStage = std::move(stage);
}

bool TMemDataSet::CopyFrom(TSQLite3Query& source, const TCopyProgress& progress)
{
    Clear();
    if (!source.Active() || source.FieldCount() == 0)
        return true;
    SetFields(source.FieldDefs());
    sqlite3_stmt* stmt = source.Handle();
    const int fieldCount = FieldCount();
    bool complete = true;
    try {
        while (!source.Eof()) {
            BeginRecord();
            const int row = FRecordCount - FSealedRows;
            Stage* stage = FStage.get();
            for (int f = 0; f < fieldCount; ++f) {
                Stage& s = stage[f];
                // The cell's value is read through one entry into the statement instead of two or three;
                // it stays valid until the next step, and no other thread uses the connection.
                sqlite3_value* v = sqlite3_column_value(stmt, f);
                switch (sqlite3_value_type(v)) {
                case SQLITE_INTEGER:
                    s.type[row] = TCellType::ctInteger;
                    s.slot[row] = std::uint64_t(sqlite3_value_int64(v));
                    break;
                case SQLITE_FLOAT:
                    s.type[row] = TCellType::ctReal;
                    s.slot[row] = BitsOf(sqlite3_value_double(v));
                    break;
                case SQLITE_TEXT: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                    if (!text) // the engine ran out of memory turning a UTF-16 text into UTF-8
                        throw std::bad_alloc();
                    s.Append(row, TCellType::ctText, text, std::size_t(sqlite3_value_bytes(v)));
                    break;
                }
                case SQLITE_BLOB: {
                    const auto* blob = static_cast<const char*>(sqlite3_value_blob(v));
                    s.Append(row, TCellType::ctBlob, blob, std::size_t(sqlite3_value_bytes(v)));
                    break;
                }
                default:
                    s.type[row] = TCellType::ctNull;
                    s.slot[row] = 0;
                    break;
                }
            }
            EndRecord();
            if (progress) {
                bool cancel = false;
                progress(FRecordCount, cancel);
                if (cancel) {
                    complete = false;
                    break;
                }
            }
            source.Next();
        }
    } catch (...) {
        SealStage();
        FStage.reset();
        throw;
    }
    SealStage();
    FStage.reset();
    return complete;
}

void TMemDataSet::AppendRecord(const QVariantList& values)
{
    if (!FActive)
        throw Exception(QStringLiteral("The result set has no fields"));
    BeginRecord();
    const int row = FRecordCount - FSealedRows;
    for (int f = 0; f < FieldCount(); ++f) {
        Stage& s = StageOf(f);
        const QVariant v = f < values.size() ? values[f] : QVariant();
        if (v.isNull()) {
            s.type[row] = TCellType::ctNull;
            s.slot[row] = 0;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::Bool:
            s.type[row] = TCellType::ctInteger;
            s.slot[row] = std::uint64_t(v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float: {
            // The engine keeps no NaN: it stores NULL in its place.
            const double d = v.toDouble();
            s.type[row] = std::isnan(d) ? TCellType::ctNull : TCellType::ctReal;
            s.slot[row] = std::isnan(d) ? 0 : BitsOf(d);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            s.Append(row, TCellType::ctBlob, b.constData(), std::size_t(b.size()));
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            s.Append(row, TCellType::ctText, t.constData(), std::size_t(t.size()));
            break;
        }
        }
    }
    EndRecord();
}

TMemDataSet::Cell TMemDataSet::Read(int row, int field) const
{
    if (row < 0 || row >= FRecordCount || field < 0 || field >= FieldCount())
        throw Exception(QStringLiteral("Cell out of range (row %1, field %2)").arg(row).arg(field));
    if (row >= FSealedRows) {
        const Stage& s = FStage[std::size_t(field)];
        const int r = row - FSealedRows;
        const TCellType type = s.type[r];
        if (type == TCellType::ctText || type == TCellType::ctBlob)
            return { type, 0, s.View(r) };
        return { type, s.slot[r], {} };
    }
    const unsigned char* block
        = FBlocks[std::size_t(row >> kChunkShift) * std::size_t(FieldCount()) + std::size_t(field)];
    TBlockHeader h;
    std::memcpy(&h, block, sizeof h);
    const int r = row & (kChunkRows - 1);
    const unsigned char* p = block + sizeof(TBlockHeader);
    if (h.hasNulls) {
        if (p[r >> 3] & (1u << (r & 7)))
            return { TCellType::ctNull, 0, {} };
        p += BitmapBytes(h.rows);
    }
    switch (h.encoding) {
    case enInteger:
        return { TCellType::ctInteger,
            h.base + std::uint64_t(r) * h.stride + LoadWidth(p + std::size_t(r) * h.width, h.width), {} };
    case enReal:
        return { TCellType::ctReal, LoadWidth(p + std::size_t(r) * 8, 8), {} };
    case enText:
    case enBlob: {
        const std::uint64_t start = r ? LoadWidth(p + std::size_t(r - 1) * h.width, h.width) : 0;
        const std::uint64_t end = LoadWidth(p + std::size_t(r) * h.width, h.width);
        const auto* text = reinterpret_cast<const char*>(p + std::size_t(h.rows) * h.width);
        return { h.encoding == enText ? TCellType::ctText : TCellType::ctBlob, 0,
            QByteArrayView(text + start, qsizetype(end - start)) };
    }
    case enMixed: {
        const auto type = TCellType(p[r]);
        const unsigned char* cellSlots = p + h.rows;
        const std::uint64_t v = LoadWidth(cellSlots + std::size_t(r) * 8, 8);
        if (type == TCellType::ctText || type == TCellType::ctBlob)
            return { type, 0, ReadVarintValue(cellSlots + std::size_t(h.rows) * 8 + v) };
        return { type, v, {} };
    }
    default:
        return { TCellType::ctNull, 0, {} };
    }
}

TCellType TMemDataSet::CellType(int row, int field) const
{
    return Read(row, field).type;
}

qint64 TMemDataSet::AsInteger(int row, int field) const
{
    const Cell c = Read(row, field);
    switch (c.type) {
    case TCellType::ctInteger:
        return qint64(c.bits);
    case TCellType::ctReal:
        return qint64(DoubleOf(c.bits));
    case TCellType::ctText:
        return QString::fromUtf8(c.bytes).trimmed().toLongLong();
    default:
        return 0;
    }
}

double TMemDataSet::AsFloat(int row, int field) const
{
    const Cell c = Read(row, field);
    switch (c.type) {
    case TCellType::ctInteger:
        return double(qint64(c.bits));
    case TCellType::ctReal:
        return DoubleOf(c.bits);
    case TCellType::ctText:
        return QString::fromUtf8(c.bytes).trimmed().toDouble();
    default:
        return 0.0;
    }
}

QString TMemDataSet::AsString(int row, int field) const
{
    const Cell c = Read(row, field);
    switch (c.type) {
    case TCellType::ctInteger:
        return QString::number(qint64(c.bits));
    case TCellType::ctReal:
        return RealText(DoubleOf(c.bits));
    case TCellType::ctText:
    case TCellType::ctBlob:
        return QString::fromUtf8(c.bytes);
    default:
        return QString();
    }
}

QByteArrayView TMemDataSet::RawBytes(int row, int field) const
{
    return Read(row, field).bytes;
}

QByteArray TMemDataSet::AsBytes(int row, int field) const
{
    return RawBytes(row, field).toByteArray();
}

QVariant TMemDataSet::Value(int row, int field) const
{
    const Cell c = Read(row, field);
    switch (c.type) {
    case TCellType::ctInteger:
        return QVariant(qint64(c.bits));
    case TCellType::ctReal:
        return QVariant(DoubleOf(c.bits));
    case TCellType::ctText:
        return QVariant(QString::fromUtf8(c.bytes));
    case TCellType::ctBlob:
        return QVariant(c.bytes.toByteArray());
    default:
        return QVariant();
    }
}

std::size_t TMemDataSet::MemoryUsed() const
{
    std::size_t staged = 0;
    if (FStage)
        for (int f = 0; f < FieldCount(); ++f)
            staged += sizeof(Stage) + FStage[std::size_t(f)].capacity;
    return sizeof(*this) + FAreaBytes + FAreas.capacity() * sizeof(FAreas[0])
        + FBlocks.capacity() * sizeof(FBlocks[0]) + FFields.capacity() * sizeof(TFieldDef) + staged;
}
