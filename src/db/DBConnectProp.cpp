#include "db/DBConnectProp.h"
#include "Common/xml/xXML.h"
#include "db/PasswordScrambler.h"
#include "platform/CodePage.h"

PDBColumn TDBColumnList::Find(const QString& Name) const
{
    for (TDBColumn* column : *this)
        if (QString::localeAwareCompare(column->Field, Name) == 0)
            return column;
    return nullptr;
}

PDBIndex TDBIndexList::Add()
{
    PDBIndex index = TDataList<TDBIndex>::Add();
    index->Columns = std::make_unique<TDBIndexColumnList>();
    return index;
}

TDBConnectProperties::TDBConnectProperties(QObject* parent)
    : TDBConnectPropertiesBase(parent)
{
}

TDBConnectProperties::~TDBConnectProperties() = default;

QString TDBConnectProperties::QuoteTable(const QString& TableName) const
{
    if (TableName.isEmpty())
        return QString();
    if (BeginTableQuote.isEmpty() || TableName.startsWith(BeginTableQuote))
        return TableName;
    return BeginTableQuote + TableName + EndTableQuote;
}

bool TDBConnectProperties::Valid() const
{
    return !FServer.isEmpty() && !GetDatabase().isEmpty() && (FWinAuthentication || !FLogin.isEmpty());
}

QString TDBConnectProperties::Keywords() const
{
    return QStringLiteral(
        "all;and;any;as;avg;between;by;count;create;delete;distinct;exists;grant;in;index;inner;"
        "insert;is;join;left;like;max;min;not;null;on;option;or;outer;some;table;union;update;view");
}

void TDBConnectProperties::Assign(const TDBConnectProperties& Props)
{
    // Field by field rather than through a server element: a round trip through the element would garble
    // the password whenever the two objects disagree about StorePassword.
    FServer = Props.FServer;
    FLogin = Props.FLogin;
    FPassword = Props.FPassword;
    FWinAuthentication = Props.FWinAuthentication;
}

// Paths are kept in "server" as their bytes in the 8-bit code page, so any path survives the file, also
// one whose name is not UTF-8.
void TDBConnectProperties::Load(TxmlNode* Root)
{
    FServer = CodePage::DecodeName(CodePage::FromUnicode(Root->GetValues("server")));
    FLogin = Root->GetValues("login");
    FPassword = CodePage::ToUnicode(CodePage::FromUnicode(Root->GetValues("password")));
    FWinAuthentication = Root->GetValueBool("winauth");
    if (FStorePassword)
        FPassword = CodePage::ToUnicode(UnscramblePassword(
            CodePage::FromUnicode(FPassword), PasswordStartKey, PasswordMultiplier, PasswordAddend));
}

void TDBConnectProperties::Save(TxmlNode* Root) const
{
    Root->SetValues("server", CodePage::ToUnicode(CodePage::EncodeName(FServer)));
    Root->SetValues("login", FLogin);
    Root->SetValueBool("winauth", FWinAuthentication);
    if (FStorePassword)
        Root->SetValues("password",
            CodePage::ToUnicode(ScramblePassword(
                CodePage::FromUnicode(FPassword), PasswordStartKey, PasswordMultiplier, PasswordAddend)));
    else
        Root->SetValues("password", QString());
}
