// Compares two XML trees as the file format carries them, for checks that what the writer writes reads
// back the same: names, node types, values and attributes in order, and the children. Left out are what
// the format does not write by design: empty comments and the writer's own comment line, attributes with
// empty values, the root's own name, value and attributes, and the tag of an unnamed element, which is
// written as its children.
#pragma once
#include "Common/xml/xXML.h"
#include <QByteArray>
#include <utility>
#include <vector>

namespace XmlSameTree {

inline bool Written(TxmlNode* n)
{
    if (n->NodeType() != xnComment || n->Count() > 0)
        return true;
    const QByteArray v = n->GetValue();
    return !v.isEmpty() && v != XMLDefaultComment;
}

// The children as written: unnamed elements give way to their own children.
inline std::vector<TxmlNode*> Children(TxmlNode* n)
{
    std::vector<TxmlNode*> out;
    std::vector<std::pair<TxmlNode*, int>> stack { { n, 0 } };
    while (!stack.empty()) {
        auto& [node, i] = stack.back();
        if (i >= node->Count()) {
            stack.pop_back();
            continue;
        }
        TxmlNode* c = node->Nodes(i++);
        if (!Written(c))
            continue;
        if (c->NodeType() != xnComment && c->Name().isEmpty())
            stack.emplace_back(c, 0);
        else
            out.push_back(c);
    }
    return out;
}

inline std::vector<std::pair<QByteArray, QString>> Attributes(TxmlNode* n)
{
    std::vector<std::pair<QByteArray, QString>> out;
    n->Prepare();
    if (TStrAttrHash* a = n->Attr())
        for (const TAttrRec& r : *a)
            if (!r.Value.isEmpty())
                out.emplace_back(r.Name, r.Value);
    return out;
}

// Empty when the trees match, else the path of the first difference and what differs.
inline QByteArray Difference(TxmlNode* A, TxmlNode* B)
{
    struct Pair {
        TxmlNode* A;
        TxmlNode* B;
        QByteArray Path;
    };
    std::vector<Pair> stack { { A, B, QByteArray() } };
    bool top = true;
    while (!stack.empty()) {
        const Pair p = stack.back();
        stack.pop_back();
        if (!top) {
            if (p.A->NodeType() != p.B->NodeType())
                return p.Path + ": node type";
            if (p.A->Name() != p.B->Name())
                return p.Path + ": name \"" + p.A->Name() + "\" against \"" + p.B->Name() + "\"";
            if (p.A->GetValue() != p.B->GetValue())
                return p.Path + ": value \"" + p.A->GetValue() + "\" against \"" + p.B->GetValue() + "\"";
            if (Attributes(p.A) != Attributes(p.B))
                return p.Path + ": attributes";
        }
        top = false;
        const std::vector<TxmlNode*> a = Children(p.A), b = Children(p.B);
        if (a.size() != b.size())
            return p.Path + ": " + QByteArray::number(qsizetype(a.size())) + " children against "
                + QByteArray::number(qsizetype(b.size()));
        for (size_t i = a.size(); i-- > 0;)
            stack.push_back(
                { a[i], b[i], p.Path + "/" + (a[i]->NodeType() == xnComment ? "<!-->" : a[i]->Name()) });
    }
    return QByteArray();
}

} // namespace XmlSameTree
