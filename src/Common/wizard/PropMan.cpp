// Default properties of the bindable control classes.
#include "Common/wizard/PropMan.h"

#include <memory>

TPropertyManager::TPropertyManager()
{
    // Every registration uses tkUnknown, so GetDefProp returns these properties whatever kind is
    // asked for.
    RegisterProperty(QStringLiteral("TSpTBXRadioGroup"), QStringLiteral("ItemIndex"), tkUnknown);
    RegisterProperty(QStringLiteral("TSpTBXEdit"), QStringLiteral("Text"), tkUnknown);
    RegisterProperty(QStringLiteral("TSpTBXButtonEdit"), QStringLiteral("Text"), tkUnknown);
    RegisterProperty(QStringLiteral("TSpTBXCheckBox"), QStringLiteral("Checked"), tkUnknown);
    RegisterProperty(QStringLiteral("TSpTBXComboBox"), QStringLiteral("Text"), tkUnknown);
}

void TPropertyManager::RegisterProperty(const QString& ClassName, const QString& PropName, TTypeKind TypeKind)
{
    const QString Text = ClassName + QLatin1Char('=') + PropName;
    // Duplicates are found by the joined "Class=Prop" text, ignoring case and kind, so the first
    // registration of a pair wins.
    for (int i = 0; i < Count(); ++i)
        if (Line(i).compare(Text, Qt::CaseInsensitive) == 0)
            return;
    FProps.push_back({ ClassName, PropName, TypeKind });
}

QString TPropertyManager::GetDefProp(const QString& ClassName, TTypeKind TypeKind) const
{
    // If a class has "ItemIndex" at tkInteger and then "Text" at tkUString, a request for
    // tkEnumeration returns "ItemIndex", the first line for that class.
    const TLine* Any = nullptr;
    for (const TLine& L : FProps) {
        if (L.ClassName.compare(ClassName, Qt::CaseInsensitive) != 0)
            continue;
        if (L.Kind == TypeKind || L.Kind == tkUnknown)
            return L.PropName;
        if (!Any)
            Any = &L;
    }
    return Any ? Any->PropName : QString();
}

QString TPropertyManager::Line(int Index) const
{
    // at() throws std::out_of_range for an index outside 0..Count()-1.
    const TLine& L = FProps.at(size_t(Index));
    return L.ClassName + QLatin1Char('=') + L.PropName;
}

namespace {
std::unique_ptr<TPropertyManager> GPropertyManager;
}

TPropertyManager* PropertyManager()
{
    return GPropertyManager.get();
}

void InitPropertyManager()
{
    // Repeated calls keep the existing manager and its registrations.
    if (!GPropertyManager)
        GPropertyManager = std::make_unique<TPropertyManager>();
}

void DonePropertyManager()
{
    GPropertyManager.reset();
}
