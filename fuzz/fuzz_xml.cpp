// Feeds arbitrary bytes to the XML reader, then decodes, searches, copies, merges and writes what it read.
// The reader must accept everything; the writer's output must read back into the same tree and write the
// same bytes again, and every attribute value read must read back exactly once written.
#include "../tests/support/XmlSameTree.h"
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include <cstdint>
#include <cstdlib>
#include <vector>

// Names the reader reads back as they were written: only these can round-trip, since names are written
// as they stand. Comments have no name; an element without one is written as its children.
static bool PlainName(const QByteArray& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        const bool more = (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!letter && !(i > 0 && more))
            return false;
    }
    return true;
}

static bool PlainNames(TxmlNode* root)
{
    std::vector<TxmlNode*> stack(root->begin(), root->end());
    while (!stack.empty()) {
        TxmlNode* n = stack.back();
        stack.pop_back();
        if (!PlainName(n->Name()))
            return false;
        if (TStrAttrHash* a = n->Attr())
            for (int i = 0; i < a->Count(); ++i)
                if (a->GetItem(i)->Name.isEmpty() || !PlainName(a->GetItem(i)->Name))
                    return false;
        stack.insert(stack.end(), n->begin(), n->end());
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Unmatched end tags walk up the open elements, so very long inputs only measure that walk.
    if (size > 16384)
        return 0;
    TxmlParser parser(nullptr);
    parser.LoadFromBuffer(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TxmlNode> root = parser.TakeRoot();

    QStringList attrValues;
    std::vector<TxmlNode*> stack { root.get() };
    while (!stack.empty()) {
        TxmlNode* n = stack.back();
        stack.pop_back();
        n->Value();
        if (TStrAttrHash* a = n->Attr())
            for (int i = 0; i < a->Count(); ++i) {
                attrValues << a->GetItem(i)->Value; // decoded by the Value read above
                const QByteArray name = a->GetItem(i)->Name;
                n->GetValues(name);
                n->GetValueBool(name);
                n->GetValueInt(name);
                n->GetValueDate(name);
                n->GetEnumValue(name, "a,b;c,,d", 7);
                n->GetOrdValue(name, "a,b;c,,d", 7);
            }
        if (n->Parent())
            n->Parent()->GetNodeAttr(n->Name(), "x", n->Value());
        n->AttrText();
        n->OutDentValue();
        stack.insert(stack.end(), n->begin(), n->end());
    }
    root->List("a", true);
    if (root->Count() > 0) {
        TxmlNode* first = root->Nodes(0);
        root->FindNode(first->Name(), fnRecursive);
        root->FindNodeByAttrRecursive("x", "y", "z");
        TxmlNode copy;
        copy.Assign(root.get());
        copy.CopyNode(root.get(), false);
        first->Assign(root.get());
        TxmlNode merged;
        merged.Merge(&copy, QByteArray());
    }

    {
        TxmlNode values;
        for (const QString& v : attrValues)
            values.Add("a")->SetValues("v", v);
        const QByteArray bytes = values.SaveToBytes();
        TxmlParser back(nullptr);
        back.LoadFromBuffer(bytes.constData(), bytes.size());
        const IxmlNodeListPtr read = back.Root()->List("a");
        if (read->Count() != int(attrValues.size()))
            std::abort();
        for (int i = 0; i < read->Count(); ++i)
            if (read->GetNode(i)->GetValues("v") != attrValues[i])
                std::abort();
    }

    QByteArray once;
    try {
        once = root->SaveToBytes();
    } catch (const ExmlWriteError&) {
        return 0; // an element without a name that holds something: refused rather than lost
    }
    TxmlParser again(nullptr);
    again.LoadFromBuffer(once.constData(), once.size());
    // What the writer writes reads back into the same tree, comments included.
    if (PlainNames(root.get()) && !XmlSameTree::Difference(root.get(), again.Root()).isEmpty())
        std::abort();
    // And writing is stable from then on (the first tree may hold nodes that are not written, such as
    // empty comments, which leave an element without children).
    if (!PlainNames(again.Root()))
        return 0;
    const QByteArray twice = again.Root()->SaveToBytes();
    TxmlParser third(nullptr);
    third.LoadFromBuffer(twice.constData(), twice.size());
    if (third.Root()->SaveToBytes() != twice)
        std::abort();
    return 0;
}
