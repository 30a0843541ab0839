// The DDL pages' common part.
#include "pages/cmDDL.h"
#include "pages/frSQLEditor.h"
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

TCommonDDLFrame::TCommonDDLFrame(QWidget* Parent)
    : TCommonTableFrame(Parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Editor = new TSQLEditorFrame(this);
    layout->addWidget(Editor);
}

TCommonDDLFrame::~TCommonDDLFrame() = default;

void TCommonDDLFrame::Init()
{
    TCommonTableFrame::Init();
    Editor->SetProperties(Properties());
    Editor->Editor->setReadOnly(true);
}

void TCommonDDLFrame::DoRefresh()
{
    // Asked first, so a failure leaves the editor as it was.
    const QString sql = Properties()->GetMetaSQL(MetaKind(), TableName());
    Editor->SetSQL(sql);
}
