// The in-memory result set: a read-only copy of a query's fields and rows that can be read at any row in
// any order. Cells keep the engine's storage class (integer, real, text, blob, NULL apart from empty
// text) and their full value. Rows live column-wise in fixed chunks and texts in an arena, so a million
// rows cost little more than their payload.
#pragma once
#include "FieldDef.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TSQLite3Query;

enum class TCellType : unsigned char { ctNull, ctInteger, ctReal, ctText, ctBlob };

class TMemDataSet {
public:
    // Called after each record appended by CopyFrom with the number of records copied so far; setting
    // cancel stops the copy and keeps those records.
    using TCopyProgress = std::function<void(int recNo, bool& cancel)>;

    TMemDataSet() = default;
    ~TMemDataSet();
    TMemDataSet(const TMemDataSet&) = delete;
    TMemDataSet& operator=(const TMemDataSet&) = delete;

    // Opened by CopyFrom or SetFields; a source without fields leaves it closed.
    bool Active() const { return FActive; }
    void Clear();

    const std::vector<TFieldDef>& Fields() const { return FFields; }
    int FieldCount() const { return int(FFields.size()); }
    int FieldIndex(const QString& name) const; // -1 when absent; ignores case
    // Replaces fields and records; the set is then open and empty.
    void SetFields(std::vector<TFieldDef> fields);

    // Copies the fields and the rest of the rows of an open query, from its current row on, replacing
    // what the set held. Returns false when the progress callback cancelled. An error of the query
    // propagates; the records copied before it stay.
    bool CopyFrom(TSQLite3Query& source, const TCopyProgress& progress = {});
    // Appends one record; integers, floating-point numbers, byte arrays (blobs), strings and null
    // variants (NULL) keep their kind. Missing trailing values are NULL.
    void AppendRecord(const QVariantList& values);

    int RecordCount() const { return FRecordCount; }

    // Cells by 0-based row and field; out-of-range positions raise.
    TCellType CellType(int row, int field) const;
    bool IsNull(int row, int field) const { return CellType(row, field) == TCellType::ctNull; }
    qint64 AsInteger(int row, int field) const;
    double AsFloat(int row, int field) const;
    // The value as text: numbers as the engine writes them, NULL as empty text.
    QString AsString(int row, int field) const;
    // Text (UTF-8) and blob bytes; empty for the other kinds.
    QByteArray AsBytes(int row, int field) const;
    QByteArrayView RawBytes(int row, int field) const;
    QVariant Value(int row, int field) const; // null QVariant for NULL

    // Bytes held for fields, chunks and the text arena.
    std::size_t MemoryUsed() const;

private:
    static constexpr int kChunkShift = 10;
    static constexpr int kChunkRows = 1 << kChunkShift;

    struct Chunk; // slots (8 bytes per cell) and types (1 byte per cell) of kChunkRows rows
    struct Cell {
        std::uint64_t* slot;
        unsigned char* type;
    };

    Cell NewRecordCell(int field); // valid only while appending the newest record
    void BeginRecord();
    const char* StoreBytes(const char* data, std::size_t size);
    void StoreCell(int field, TCellType type, std::uint64_t slot);
    void Locate(int row, int field, std::uint64_t& slot, TCellType& type) const;
    static QByteArrayView ViewOf(std::uint64_t slot);

    bool FActive = false;
    std::vector<TFieldDef> FFields;
    int FRecordCount = 0;
    std::vector<std::unique_ptr<unsigned char[]>> FChunks;
    std::vector<std::unique_ptr<char[]>> FBlocks;
    std::size_t FBlockBytes = 0;
    std::size_t FNextBlockSize = 4096;
    char* FCursor = nullptr;
    char* FBlockEnd = nullptr;
};
