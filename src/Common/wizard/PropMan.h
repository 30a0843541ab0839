// The default property of each control class: the one the wizard's pages bind a setting to when a
// page names only the control. One process-wide manager, made and freed by explicit start-up and
// shutdown calls.
#pragma once
#include "Common/wizard/PropAccess.h"

#include <QString>
#include <vector>

class TPropertyManager {
public:
    // Registers the program's bindable controls: radio group "ItemIndex", edits and combo box "Text",
    // check box "Checked".
    TPropertyManager();

    // Adds "ClassName=PropName" unless that line is present (letter case ignored, kind not compared).
    void RegisterProperty(const QString& ClassName, const QString& PropName, TTypeKind TypeKind);
    // The property of the first line for ClassName whose kind is TypeKind or tkUnknown; else of the
    // first line for the class whatever its kind; empty when the class has none.
    QString GetDefProp(const QString& ClassName, TTypeKind TypeKind) const;

    int Count() const { return int(FProps.size()); }
    // A registration as "ClassName=PropName".
    QString Line(int Index) const;

private:
    struct TLine {
        QString ClassName;
        QString PropName;
        TTypeKind Kind;
    };
    std::vector<TLine> FProps;
};

// The process-wide manager; nullptr before InitPropertyManager and after DonePropertyManager.
TPropertyManager* PropertyManager();
void InitPropertyManager();
void DonePropertyManager();
