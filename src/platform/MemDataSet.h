// The in-memory result set: a read-only copy of a query's fields and rows that can be read at any row in
// any order. Cells keep the engine's storage class (integer, real, text, blob, NULL apart from empty
// text) and their full value. Rows are kept in chunks of 1024, each column of a chunk in one block of its
// own encoding: integers as small offsets from a line through the chunk, reals as they are, texts and
// blobs packed behind an offset table, so a result costs about as much as its payload.
#pragma once
#include "platform/FieldDef.h"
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

    TMemDataSet();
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
    // variants (NULL) keep their kind, but NaN is NULL, as the engine stores it. Missing trailing values
    // are NULL.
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
    // Valid until the set changes.
    QByteArrayView RawBytes(int row, int field) const;
    QVariant Value(int row, int field) const; // null QVariant for NULL

    // Bytes held for fields, chunks and the rows still being gathered.
    std::size_t MemoryUsed() const;
    // Bytes that all result sets of the process hold in memory mapped from the system directly, outside
    // the heap.
    static std::size_t MappedBytes();

private:
    static constexpr int kChunkShift = 10;
    static constexpr int kChunkRows = 1 << kChunkShift;

    struct Stage;
    struct Cell {
        TCellType type;
        std::uint64_t bits; // integer value or the bits of a real
        QByteArrayView bytes; // text or blob
    };

    Cell Read(int row, int field) const;
    Stage& StageOf(int field);
    void BeginRecord();
    void StoreBytes(int field, TCellType type, const char* data, std::size_t size);
    void EndRecord() { ++FRecordCount; }
    // Turns the rows gathered so far into compact column blocks and frees the gathering space.
    void SealStage();
    // Opens the last, partly filled chunk again for appending.
    void Restage();

    // Space for column blocks, carved from large areas that are freed only with the set.
    unsigned char* Allocate(std::size_t size);
    unsigned char* NewArea(std::size_t size);
    void FreeAreas();
    struct TArea {
        unsigned char* data;
        std::size_t size;
        bool mapped; // from the system in huge pages, else from the heap
    };

    bool FActive = false;
    std::vector<TFieldDef> FFields;
    int FRecordCount = 0;
    int FSealedRows = 0;
    // One block per column of every sealed chunk, chunk by chunk.
    std::vector<const unsigned char*> FBlocks;
    std::vector<TArea> FAreas;
    std::size_t FAreaBytes = 0;
    unsigned char* FAreaCursor = nullptr;
    std::size_t FAreaLeft = 0;
    // The rows of the chunk being filled, column by column; empty when every row is sealed.
    std::unique_ptr<Stage[]> FStage;
};
