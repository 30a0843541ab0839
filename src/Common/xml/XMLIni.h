// The settings store over one XML document: keys are paths of element names
// separated by "\", values are attributes of the current key, lists are child
// elements with one "Item" per line. It writes its file only when Flush is
// called, and atomically.
#pragma once
#include "Common/xml/XMLImpl.h"
#include "Common/xml/XMLIniIntf.h"
#include <QPointer>
#include <QString>
#include <memory>
#include <sys/types.h>
#include <vector>

class QIODevice;
class TxmlNode;

// Raised inside the store when a value operation finds no key open below the
// root.
class IniException : public Exception {
public:
    IniException();
};

class TXMLIni : public IXMLIni {
public:
    // Reads FileName now; a missing file gives an empty document, an empty name
    // no document at all.
    explicit TXMLIni(const QString& FileName);
    // Reads the document from Stream; Flush writes it back to the same stream at
    // its position then.
    explicit TXMLIni(QIODevice* Stream);
    // Works on Node as its root without owning it; no key is current.
    explicit TXMLIni(TxmlNode* Node);
    // Shares the other store's tree, current key and file name. The tree lives
    // while either store does.
    explicit TXMLIni(IXMLIni& XMLIni);
    explicit TXMLIni(TXMLIni& XMLIni)
        : TXMLIni(static_cast<IXMLIni&>(XMLIni))
    {
    }
    TXMLIni(const TXMLIni&) = delete;
    TXMLIni& operator=(const TXMLIni&) = delete;
    ~TXMLIni() override;

    TIniStatus SetFileName(const QString& FileName) override;
    TIniStatus GetFileName(QString& Result) override;
    TIniStatus GetReadOnly(bool& Result) override;
    TIniStatus SetKeyNode(const IXMLNodePtr& Node) override;
    TIniStatus GetKeyNode(IXMLNodePtr& Result) override;
    TIniStatus GetCurrent(IXMLNodePtr& Result) override;
    TIniStatus GetRoot(IXMLNodePtr& Result) override;
    TIniStatus SetRoot(const IXMLNodePtr& Node) override;
    TIniStatus SetReadOnly(bool Value) override;
    TIniStatus GetBookmark(qint32& Result) override;
    TIniStatus SetBookmark(qint32 Value) override;
    TIniStatus SectionClear() override;
    TIniStatus SectionDelete() override;
    TIniStatus SectionCount(qint32& Result) override;
    TIniStatus Flush(bool& Written) override;
    TIniStatus Reload() override;
    TIniStatus Check(bool& Result) override;
    TIniStatus AddItem(qint32 Item) override;
    TIniStatus MergeFileName(const QString& FileName) override;
    TIniStatus FindKey(const QString& Key, bool& Found) override;
    using IXMLIni::OpenKey;
    TIniStatus OpenKey(const QString& Key, bool CanCreate, qint32 Index, bool& Opened) override;
    TIniStatus OpenKey(const QString& Key, const QString& Attr, bool CanCreate, bool& Opened) override;
    TIniStatus MoveKey(const QString& OldKey, const QString& NewKey, IXMLNodePtr& Result) override;
    TIniStatus WriteString(const QString& Name, const QString& Value) override;
    TIniStatus ReadString(const QString& Name, const QString& Default, QString& Result) override;
    TIniStatus WriteInteger(const QString& Name, qint32 Value) override;
    TIniStatus ReadInteger(const QString& Name, qint32 Default, qint32& Result) override;
    TIniStatus WriteBool(const QString& Name, bool Value) override;
    TIniStatus ReadBool(const QString& Name, bool Default, bool& Result) override;
    TIniStatus ReadRect(const QString& Name, const QRect& Default, QRect& Result) override;
    TIniStatus WriteRect(const QString& Name, const QRect& Value) override;
    TIniStatus ReadPoint(const QString& Name, const QPoint& Default, QPoint& Result) override;
    TIniStatus WritePoint(const QString& Name, const QPoint& Value) override;
    TIniStatus WriteList(const QString& Name, const QString& Text, qint32 Count) override;
    TIniStatus ReadList(const QString& Name, QString& Result) override;
    TIniStatus ReadOrdValue(
        const QString& Name, const QString& EnumNames, qint32 Default, qint32& Result) override;
    TIniStatus WriteOrdValues(const QString& Name, const QString& EnumNames, qint32 Value) override;
    TIniStatus Sort(qint32 Item) override;

    // Why the last Flush wrote nothing when it should have (the file and the
    // system's reason); empty after a Flush that wrote, or that had nothing to
    // write to. The interface itself only reports written or not.
    const QString& FlushError() const { return FFlushError; }
    // Why the file named last could not be read (the file and the system's reason), which leaves the
    // store without a tree; empty when it was read or was not there.
    const QString& ReadError() const { return FReadError; }

private:
    struct TResolved;
    TxmlNode* NeedRoot() const;
    TxmlNode* NeedKey() const;
    TxmlNode* ValueKey() const;
    void DoSetFileName(const QString& FileName);
    bool DoFlush();
    TxmlNode* WalkStart(const QString& Key);
    bool DoOpenKey(const QString& Key, bool CanCreate, int Index);
    TResolved Resolve(const QString& Key, const TResolved* Current) const;
    QString DoReadString(const QString& Name, const QString& Default) const;

    QString FFileName;
    // The permissions of the file that was read, which Flush gives the file when it writes it anew.
    mode_t FNewMode = 0666;
    TxmlNodeRef FNode;
    bool FReadOnly = false;
    QPointer<QIODevice> FStream;
    // The tree this store owns, shared with stores made from it.
    std::shared_ptr<TxmlNode> FOwnedTree;
    TxmlNodeRef FRoot;
    std::vector<TxmlNodeRef> FBookmarks;
    QString FFlushError;
    QString FReadError;
};
