// The base of the two DDL pages: the statement that created the table or view, in a read-only SQL
// editor with highlighting. The pages differ only in the kind of object they ask the connection for.
#pragma once
#include "db/DBConnectProp.h"
#include "pages/cmTableFrame.h"

class TSQLEditorFrame;

class TCommonDDLFrame : public TCommonTableFrame {
    Q_OBJECT

public:
    explicit TCommonDDLFrame(QWidget* Parent = nullptr);
    ~TCommonDDLFrame() override;

    // Binds the editor to the connection and makes it read-only.
    void Init() override;
    // Loads the statement.
    void DoRefresh() override;
    virtual TDBMetadata MetaKind() = 0;

    TSQLEditorFrame* Editor = nullptr;
};
