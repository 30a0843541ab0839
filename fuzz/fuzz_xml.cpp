// Feeds arbitrary bytes to the XML reader, then decodes, searches, copies, merges and writes what it read.
// The reader must accept everything; the writer's output must read back into the same tree, whole, and
// write the same bytes again, and every attribute value read must read back exactly once written.
#include "../tests/support/XmlSameTree.h"
#include "Common/xml/xXML.h"
#include "Common/xml/xXMLParser.h"
#include <cstdint>
#include <cstdlib>
#include <vector>

// Whether the document read from Bytes is one the program takes as whole: the input did not end inside
// markup, every element was closed and no text stands outside the elements.
static bool ReadsWhole(const QByteArray& Bytes)
{
    TxmlParser p(nullptr);
    p.LoadFromBuffer(Bytes.constData(), Bytes.size());
    if (p.Truncated() || !p.Root()->GetValue().isEmpty())
        return false;
    std::vector<TxmlNode*> stack(p.Root()->begin(), p.Root()->end());
    while (!stack.empty()) {
        TxmlNode* n = stack.back();
        stack.pop_back();
        if (!n->Valid())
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

    // Whatever the reader takes from the input, the writer writes in a form that reads back into the same
    // tree (comments and odd names included), that the program takes as a whole document, and that
    // writes the same bytes again.
    TxmlParser fresh(nullptr);
    fresh.LoadFromBuffer(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray once = fresh.Root()->SaveToBytes();
    TxmlParser again(nullptr);
    again.LoadFromBuffer(once.constData(), once.size());
    if (!XmlSameTree::Difference(fresh.Root(), again.Root()).isEmpty() || !ReadsWhole(once))
        std::abort();
    if (again.Root()->SaveToBytes() != once)
        std::abort();

    // The tree changed through the model may hold what the file cannot (an unnamed element given a
    // value): refused rather than lost. What is written still reads back the same.
    QByteArray changed;
    try {
        changed = root->SaveToBytes();
    } catch (const ExmlWriteError&) {
        return 0;
    }
    TxmlParser third(nullptr);
    third.LoadFromBuffer(changed.constData(), changed.size());
    if (!XmlSameTree::Difference(root.get(), third.Root()).isEmpty())
        std::abort();
    return 0;
}
