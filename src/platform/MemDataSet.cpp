#include "MemDataSet.h"
#include "QsException.h"
#include "SQLiteQuery.h"
#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace {

constexpr std::size_t kMaxBlockSize = 1 << 20;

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

// Reals as the engine turns them into text: 15 significant digits, always with a decimal point.
QString RealText(double v)
{
    QString s = QString::number(v, 'g', 15);
    bool plain = true;
    for (QChar c : s)
        if (!(c.isDigit() || c == QLatin1Char('-'))) {
            plain = false;
            break;
        }
    if (plain)
        s += QLatin1String(".0");
    return s;
}

} // namespace

TMemDataSet::~TMemDataSet() = default;

void TMemDataSet::Clear()
{
    FActive = false;
    FFields.clear();
    FRecordCount = 0;
    FChunks.clear();
    FBlocks.clear();
    FBlockBytes = 0;
    FNextBlockSize = 4096;
    FCursor = FBlockEnd = nullptr;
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

void TMemDataSet::BeginRecord()
{
    if ((FRecordCount & (kChunkRows - 1)) == 0) {
        const std::size_t cells = std::size_t(FieldCount()) * kChunkRows;
        FChunks.emplace_back(new unsigned char[cells * (sizeof(std::uint64_t) + 1)]);
    }
}

void TMemDataSet::StoreCell(int field, TCellType type, std::uint64_t slot)
{
    const int r = FRecordCount & (kChunkRows - 1);
    unsigned char* chunk = FChunks.back().get();
    const std::size_t offset = std::size_t(field) * kChunkRows + r;
    reinterpret_cast<std::uint64_t*>(chunk)[offset] = slot;
    chunk[std::size_t(FieldCount()) * kChunkRows * sizeof(std::uint64_t) + offset]
        = static_cast<unsigned char>(type);
}

namespace {

// Writes size as a base-128 varint followed by the bytes; returns the end.
char* WriteValue(char* p, const char* data, std::size_t size)
{
    std::size_t n = size;
    while (n >= 0x80) {
        *p++ = char((n & 0x7F) | 0x80);
        n >>= 7;
    }
    *p++ = char(n);
    if (size)
        std::memcpy(p, data, size);
    return p + size;
}

} // namespace

// The slot of a text or blob holds the address of its stored form, which never moves: blocks are
// never reallocated.
const char* TMemDataSet::StoreBytes(const char* data, std::size_t size)
{
    const std::size_t need = size + 10;
    if (std::size_t(FBlockEnd - FCursor) < need) {
        if (need > FNextBlockSize / 4) {
            // A large value gets a block of its own, so the current block stays in use.
            FBlocks.emplace_back(new char[need]);
            FBlockBytes += need;
            char* start = FBlocks.back().get();
            WriteValue(start, data, size);
            return start;
        }
        FBlocks.emplace_back(new char[FNextBlockSize]);
        FBlockBytes += FNextBlockSize;
        FCursor = FBlocks.back().get();
        FBlockEnd = FCursor + FNextBlockSize;
        FNextBlockSize = std::min(FNextBlockSize * 2, kMaxBlockSize);
    }
    char* start = FCursor;
    FCursor = WriteValue(start, data, size);
    return start;
}

QByteArrayView TMemDataSet::ViewOf(std::uint64_t slot)
{
    const auto* p = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(slot));
    std::size_t size = 0;
    int shift = 0;
    while (*p & 0x80) {
        size |= std::size_t(*p++ & 0x7F) << shift;
        shift += 7;
    }
    size |= std::size_t(*p++) << shift;
    return QByteArrayView(reinterpret_cast<const char*>(p), qsizetype(size));
}

bool TMemDataSet::CopyFrom(TSQLite3Query& source, const TCopyProgress& progress)
{
    Clear();
    if (!source.Active() || source.FieldCount() == 0)
        return true;
    SetFields(source.FieldDefs());
    sqlite3_stmt* stmt = source.Handle();
    const int fieldCount = FieldCount();
    while (!source.Eof()) {
        BeginRecord();
        for (int f = 0; f < fieldCount; ++f) {
            switch (sqlite3_column_type(stmt, f)) {
            case SQLITE_INTEGER:
                StoreCell(f, TCellType::ctInteger, std::uint64_t(sqlite3_column_int64(stmt, f)));
                break;
            case SQLITE_FLOAT:
                StoreCell(f, TCellType::ctReal, BitsOf(sqlite3_column_double(stmt, f)));
                break;
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, f));
                const std::size_t size = std::size_t(sqlite3_column_bytes(stmt, f));
                StoreCell(f, TCellType::ctText, std::uintptr_t(StoreBytes(text, size)));
                break;
            }
            case SQLITE_BLOB: {
                const auto* blob = static_cast<const char*>(sqlite3_column_blob(stmt, f));
                const std::size_t size = std::size_t(sqlite3_column_bytes(stmt, f));
                StoreCell(f, TCellType::ctBlob, std::uintptr_t(StoreBytes(blob, size)));
                break;
            }
            default:
                StoreCell(f, TCellType::ctNull, 0);
                break;
            }
        }
        ++FRecordCount;
        if (progress) {
            bool cancel = false;
            progress(FRecordCount, cancel);
            if (cancel)
                return false;
        }
        source.Next();
    }
    return true;
}

void TMemDataSet::AppendRecord(const QVariantList& values)
{
    if (!FActive)
        throw Exception(QStringLiteral("The result set has no fields"));
    BeginRecord();
    for (int f = 0; f < FieldCount(); ++f) {
        const QVariant v = f < values.size() ? values[f] : QVariant();
        if (v.isNull()) {
            StoreCell(f, TCellType::ctNull, 0);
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
            StoreCell(f, TCellType::ctInteger, std::uint64_t(v.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            StoreCell(f, TCellType::ctReal, BitsOf(v.toDouble()));
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            StoreCell(f, TCellType::ctBlob, std::uintptr_t(StoreBytes(b.constData(), std::size_t(b.size()))));
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            StoreCell(f, TCellType::ctText, std::uintptr_t(StoreBytes(t.constData(), std::size_t(t.size()))));
            break;
        }
        }
    }
    ++FRecordCount;
}

void TMemDataSet::Locate(int row, int field, std::uint64_t& slot, TCellType& type) const
{
    if (row < 0 || row >= FRecordCount || field < 0 || field >= FieldCount())
        throw Exception(QStringLiteral("Cell out of range (row %1, field %2)").arg(row).arg(field));
    const unsigned char* chunk = FChunks[std::size_t(row) >> kChunkShift].get();
    const std::size_t offset = std::size_t(field) * kChunkRows + (row & (kChunkRows - 1));
    slot = reinterpret_cast<const std::uint64_t*>(chunk)[offset];
    type = static_cast<TCellType>(
        chunk[std::size_t(FieldCount()) * kChunkRows * sizeof(std::uint64_t) + offset]);
}

TCellType TMemDataSet::CellType(int row, int field) const
{
    std::uint64_t slot;
    TCellType type;
    Locate(row, field, slot, type);
    return type;
}

qint64 TMemDataSet::AsInteger(int row, int field) const
{
    std::uint64_t slot;
    TCellType type;
    Locate(row, field, slot, type);
    switch (type) {
    case TCellType::ctInteger:
        return qint64(slot);
    case TCellType::ctReal:
        return qint64(DoubleOf(slot));
    case TCellType::ctText:
        return QString::fromUtf8(ViewOf(slot)).trimmed().toLongLong();
    default:
        return 0;
    }
}

double TMemDataSet::AsFloat(int row, int field) const
{
    std::uint64_t slot;
    TCellType type;
    Locate(row, field, slot, type);
    switch (type) {
    case TCellType::ctInteger:
        return double(qint64(slot));
    case TCellType::ctReal:
        return DoubleOf(slot);
    case TCellType::ctText:
        return QString::fromUtf8(ViewOf(slot)).trimmed().toDouble();
    default:
        return 0.0;
    }
}

QString TMemDataSet::AsString(int row, int field) const
{
    std::uint64_t slot;
    TCellType type;
    Locate(row, field, slot, type);
    switch (type) {
    case TCellType::ctInteger:
        return QString::number(qint64(slot));
    case TCellType::ctReal:
        return RealText(DoubleOf(slot));
    case TCellType::ctText:
    case TCellType::ctBlob:
        return QString::fromUtf8(ViewOf(slot));
    default:
        return QString();
    }
}

QByteArrayView TMemDataSet::RawBytes(int row, int field) const
{
    std::uint64_t slot;
    TCellType type;
    Locate(row, field, slot, type);
    if (type == TCellType::ctText || type == TCellType::ctBlob)
        return ViewOf(slot);
    return QByteArrayView();
}

QByteArray TMemDataSet::AsBytes(int row, int field) const
{
    return RawBytes(row, field).toByteArray();
}

QVariant TMemDataSet::Value(int row, int field) const
{
    switch (CellType(row, field)) {
    case TCellType::ctInteger:
        return QVariant(AsInteger(row, field));
    case TCellType::ctReal:
        return QVariant(AsFloat(row, field));
    case TCellType::ctText:
        return QVariant(AsString(row, field));
    case TCellType::ctBlob:
        return QVariant(AsBytes(row, field));
    default:
        return QVariant();
    }
}

std::size_t TMemDataSet::MemoryUsed() const
{
    const std::size_t chunkBytes
        = FChunks.size() * std::size_t(FieldCount()) * kChunkRows * (sizeof(std::uint64_t) + 1);
    return sizeof(*this) + chunkBytes + FChunks.capacity() * sizeof(FChunks[0]) + FBlockBytes
        + FBlocks.capacity() * sizeof(FBlocks[0]) + FFields.capacity() * sizeof(TFieldDef);
}
