// Feeds arbitrary bytes to the XML reader, then decodes, searches, copies, merges and writes what it read.
// The reader must accept everything; the writer's output must read again and write the same way twice.
#include "xXML.h"
#include "xXMLParser.h"
#include <cstdint>
#include <cstdlib>
#include <vector>

static bool PlainName(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        const bool more = (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!letter && !(i > 0 && more))
            return false;
    }
    return true;
}

static bool PlainDocument(TxmlNode* root)
{
    std::vector<TxmlNode*> stack(root->begin(), root->end());
    while (!stack.empty()) {
        TxmlNode* n = stack.back();
        stack.pop_back();
        if (n->NodeType() == xnComment || !PlainName(n->Name()))
            return false;
        if (TStrAttrHash* a = n->Attr())
            for (int i = 0; i < a->Count(); ++i)
                if (!PlainName(a->GetItem(i)->Name))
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

    std::vector<TxmlNode*> stack { root.get() };
    while (!stack.empty()) {
        TxmlNode* n = stack.back();
        stack.pop_back();
        n->Value();
        if (TStrAttrHash* a = n->Attr())
            for (int i = 0; i < a->Count(); ++i) {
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

    const QByteArray once = root->SaveToBytes();
    TxmlParser again(nullptr);
    again.LoadFromBuffer(once.constData(), once.size());
    const QByteArray twice = again.Root()->SaveToBytes();
    // Names are written as they stand, so only documents whose names and comments are plain XML read
    // back into the same tree; for those, writing must be stable.
    if (!PlainDocument(again.Root()))
        return 0;
    TxmlParser third(nullptr);
    third.LoadFromBuffer(twice.constData(), twice.size());
    if (third.Root()->SaveToBytes() != twice)
        std::abort();
    return 0;
}
