// Base of settings objects whose settings are their published (Q_PROPERTY) properties: saves them to and
// loads them from the current key of a settings store by name, and carries a job's file list and
// destination.
#pragma once
#include "Common/FileList.h"
#include "Common/xml/XMLIniIntf.h"
#include "platform/QsException.h"
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <memory>

// A published property whose type cannot be written as text.
class EPropertyError : public Exception {
public:
    using Exception::Exception;
};

// A stored text that does not fit its property's type.
class EPropertyConvertError : public Exception {
public:
    using Exception::Exception;
};

class TCustomProperties : public QObject {
    Q_OBJECT
    Q_PROPERTY(int FileCount READ GetFileCount)
    Q_PROPERTY(QString Destination READ Destination WRITE SetDestination)
    Q_PROPERTY(bool KeepFolderStructure READ KeepFolderStructure WRITE SetKeepFolderStructure)
    Q_PROPERTY(TCheckFileMode CheckFileMode READ CheckFileMode WRITE SetCheckFileMode)
    Q_PROPERTY(bool DeleteOriginals READ DeleteOriginals WRITE SetDeleteOriginals)
    Q_PROPERTY(bool NoGUI READ NoGUI WRITE SetNoGUI)
    Q_PROPERTY(QByteArray ConvertTypeCmd READ ConvertTypeCmd WRITE SetConvertTypeStr)
    Q_PROPERTY(QString JournalFileName READ JournalFileName WRITE SetJournalFileName)

public:
    enum TCheckFileMode { cfmAsk, cfmOverwrite, cfmRename, cfmSkip, cfmCancel };
    Q_ENUM(TCheckFileMode)

    explicit TCustomProperties(QObject* parent = nullptr);
    ~TCustomProperties() override;

    // Makes a T as the command line does: like the plain constructor, but marked as made that way.
    template <class T> static std::unique_ptr<T> CreateCmd()
    {
        auto result = std::make_unique<T>();
        result->FCreateCmd = true;
        return result;
    }

    virtual void InitDestination();
    virtual QString GetDefaultFolder();
    // Selects the element of an enumeration property "ConvertType" that the text names.
    virtual void SetConvertTypeStr(const QByteArray& Value);
    // Write and read the persistable properties at the store's current key, which the caller opens.
    virtual void SaveToIni(IXMLIni& Ini);
    virtual void LoadFromIni(IXMLIni& Ini);
    virtual bool CanStart();

    TFileList& List() { return *FList; }
    const TFileList& List() const { return *FList; }
    int GetFileCount() const;
    QString Destination() const { return FDestination; }
    void SetDestination(const QString& Value);
    bool KeepFolderStructure() const { return FKeepFolderStructure; }
    void SetKeepFolderStructure(bool Value) { FKeepFolderStructure = Value; }
    TCheckFileMode CheckFileMode() const { return FCheckFileMode; }
    void SetCheckFileMode(TCheckFileMode Value) { FCheckFileMode = Value; }
    bool DeleteOriginals() const { return FDeleteOriginals; }
    void SetDeleteOriginals(bool Value) { FDeleteOriginals = Value; }
    bool NoGUI() const { return FNoGUI; }
    void SetNoGUI(bool Value) { FNoGUI = Value; }
    QByteArray ConvertTypeCmd() const { return QByteArray(); }
    QString JournalFileName() const { return FJournalFileName; }
    void SetJournalFileName(const QString& Value) { FJournalFileName = Value; }

    // The names that saving and loading handle, in order; built at the first save or load.
    const QStringList& PropList();

    QString DefaultExt;

    // The destination folder remembered across objects for this run.
    static QString LastDestination();
    static void ClearLastDestination();

protected:
    bool FCreateCmd = false;
    // Lower-case names, each followed by ";", left out of saving and loading.
    QString FIgnoreProps = QStringLiteral("filecount;converttype;destination;converttypecmd;nogui;");

private:
    void BuildPropList();

    std::unique_ptr<TFileList> FList;
    QString FDestination;
    bool FKeepFolderStructure = true;
    bool FDeleteOriginals = false;
    TCheckFileMode FCheckFileMode = cfmAsk;
    bool FNoGUI = false;
    QString FJournalFileName;
    std::unique_ptr<QStringList> FPropList;
};

// Write and read the named properties of Object at the store's current key; a failing store call raises.
void SavePropsToIni(IXMLIni& Ini, const QStringList& Props, QObject& Object);
void LoadPropsFromIni(IXMLIni& Ini, const QStringList& Props, QObject& Object);
