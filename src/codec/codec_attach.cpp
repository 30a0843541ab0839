// ATTACH ... KEY: the engine parses the KEY clause and drops it, so the key is read here and handed to the
// codec VFS for the file that the engine's ATTACH opens next.
#include "codec/codec.h"

#include "codec/codec_context.h"
#include "codec/codec_error.h"
#include "codec/codec_vfs.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Token {
    size_t begin;
    size_t end;
    int depth; // parentheses open before the token
};

bool isWordChar(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80;
}

// The tokens of the first statement of `sql`; comments and blanks are left out, quoted texts and names
// are single tokens.
std::vector<Token> firstStatementTokens(const std::string& sql)
{
    std::vector<Token> tokens;
    size_t i = 0;
    int depth = 0;
    const size_t n = sql.size();
    while (i < n) {
        const unsigned char c = sql[i];
        if (std::isspace(c)) {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t close = sql.find("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
        } else if (c == ';' && depth <= 0) {
            break;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char quote = c == '[' ? ']' : char(c);
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == quote) {
                    if (quote != ']' && j + 1 < n && sql[j + 1] == quote) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const size_t end = j < n ? j + 1 : n;
            tokens.push_back({ i, end, depth });
            i = end;
        } else if (isWordChar(c)) {
            size_t j = i;
            while (j < n && isWordChar(static_cast<unsigned char>(sql[j])))
                ++j;
            tokens.push_back({ i, j, depth });
            i = j;
        } else {
            tokens.push_back({ i, i + 1, depth });
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            ++i;
        }
    }
    return tokens;
}

bool isWord(const std::string& sql, const Token& t, const char* word)
{
    return t.depth == 0 && t.end - t.begin == std::strlen(word)
        && sqlite3_strnicmp(sql.c_str() + t.begin, word, int(t.end - t.begin)) == 0;
}

std::string textOf(const std::string& sql, const std::vector<Token>& tokens, size_t first, size_t last)
{
    return sql.substr(tokens[first].begin, tokens[last].end - tokens[first].begin);
}

enum class KeyKind { Main, Plain, Bytes };

enum class TextEncoding { Utf8, Utf16le, Utf16be };

// The encoding in which the connection holds its texts: the main database's.
TextEncoding databaseEncoding(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    std::string encoding;
    if (sqlite3_prepare_v2(db, "PRAGMA main.encoding", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        encoding = text ? text : "";
    }
    sqlite3_finalize(statement);
    if (encoding == "UTF-16le")
        return TextEncoding::Utf16le;
    if (encoding == "UTF-16be")
        return TextEncoding::Utf16be;
    return TextEncoding::Utf8;
}

// The bytes of a column's text as the connection holds it; a copy of the value, since a column's own
// value may only be read through the column routines, which know no byte order.
int columnTextBytes(sqlite3_stmt* statement, TextEncoding encoding, std::string* bytes)
{
    sqlite3_value* value = sqlite3_value_dup(sqlite3_column_value(statement, 0));
    if (value == nullptr)
        return SQLITE_NOMEM;
    const void* text = nullptr;
    int length = 0;
    if (encoding == TextEncoding::Utf8) {
        text = sqlite3_value_text(value);
        length = sqlite3_value_bytes(value);
    } else {
        text = encoding == TextEncoding::Utf16le ? sqlite3_value_text16le(value)
                                                 : sqlite3_value_text16be(value);
        length = sqlite3_value_bytes16(value);
    }
    bytes->assign(text ? static_cast<const char*>(text) : "", text ? size_t(length) : 0);
    sqlite3_value_free(value);
    return text || length == 0 ? SQLITE_OK : SQLITE_NOMEM;
}

// A name typed as the key is UTF-8 text; the key is that text as the connection would hold it.
int nameBytes(sqlite3* db, TextEncoding encoding, std::string* bytes)
{
    if (encoding == TextEncoding::Utf8)
        return SQLITE_OK;
    sqlite3_stmt* convert = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT ?1", -1, &convert, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_bind_text(convert, 1, bytes->data(), int(bytes->size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(convert) == SQLITE_ROW ? columnTextBytes(convert, encoding, bytes) : SQLITE_OK;
    const int finalized = sqlite3_finalize(convert);
    return rc != SQLITE_OK ? rc : finalized;
}

std::string dequoteIdentifier(const std::string& quoted)
{
    const char open = quoted.front();
    const char close = open == '[' ? ']' : open;
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        out += quoted[i];
        if (quoted[i] == close && close != ']' && quoted[i + 1] == close)
            ++i;
    }
    return out;
}

// Words that stand for a value of their own; any other single word is a name.
bool isValueWord(const std::string& word)
{
    const unsigned char first = word[0];
    if (std::isdigit(first) || first == '$')
        return true;
    for (const char* keyword : { "NULL", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP" })
        if (sqlite3_stricmp(word.c_str(), keyword) == 0)
            return true;
    return false;
}

// True when the tokens from `first` to `last` are one pair of parentheses around the rest.
bool enclosed(const std::string& sql, const std::vector<Token>& tokens, size_t first, size_t last)
{
    if (sql[tokens[first].begin] != '(' || sql[tokens[last].begin] != ')')
        return false;
    for (size_t i = first + 1; i <= last; ++i)
        if (tokens[i].depth <= tokens[first].depth)
            return false;
    return true;
}

// The key as the engine reads an argument of ATTACH: an expression that is a single name, quoted or not
// and in any parentheses, is that name as text; anything else is evaluated, where the bytes the engine
// holds for a text (in the database's encoding) or a blob (in every encoding its own bytes) are the key
// and a number is no key.
int evaluateKey(sqlite3* db, const std::string& sql, const std::vector<Token>& tokens, size_t first,
    KeyKind* kind, std::string* bytes)
{
    const TextEncoding encoding = databaseEncoding(db);
    const size_t last = tokens.size() - 1;
    // The parentheses only matter for telling a name; they stay on what is evaluated, where they may
    // make a subquery of it.
    size_t inner = first;
    size_t innerLast = last;
    while (inner < innerLast && enclosed(sql, tokens, inner, innerLast))
        ++inner, --innerLast;
    if (inner == innerLast) {
        const Token& t = tokens[inner];
        const std::string word = sql.substr(t.begin, t.end - t.begin);
        const char c = word[0];
        const bool quotedName = (c == '"' || c == '`' || c == '[') && word.size() >= 2;
        if (quotedName || (isWordChar(static_cast<unsigned char>(c)) && !isValueWord(word))) {
            *bytes = quotedName ? dequoteIdentifier(word) : word;
            *kind = bytes->empty() ? KeyKind::Plain : KeyKind::Bytes;
            return nameBytes(db, encoding, bytes);
        }
    }
    sqlite3_stmt* statement = nullptr;
    const std::string expression = textOf(sql, tokens, first, last);
    int rc = sqlite3_prepare_v2(db, ("SELECT " + expression).c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) {
        rc = sqlite3_finalize(statement);
        return rc != SQLITE_OK ? rc : codecSetError(db, "Invalid key value");
    }
    rc = SQLITE_OK;
    switch (sqlite3_column_type(statement, 0)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        rc = SQLITE_ERROR;
        break;
    case SQLITE_NULL:
        *kind = KeyKind::Main;
        break;
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, 0));
        bytes->assign(data ? data : "", size_t(sqlite3_column_bytes(statement, 0)));
        *kind = bytes->empty() ? KeyKind::Plain : KeyKind::Bytes;
        break;
    }
    default:
        rc = columnTextBytes(statement, encoding, bytes);
        *kind = bytes->empty() ? KeyKind::Plain : KeyKind::Bytes;
        break;
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_ERROR ? codecSetError(db, "Invalid key value") : rc;
}

} // namespace

int qsExecAttach(sqlite3* db, const char* sql, bool* handled)
{
    return codecGuard(SQLITE_NOMEM, [&] {
        *handled = false;
        if (sql == nullptr)
            return SQLITE_OK;
        const std::string text(sql);
        const std::vector<Token> tokens = firstStatementTokens(text);
        if (tokens.empty() || !isWord(text, tokens[0], "ATTACH"))
            return SQLITE_OK;
        size_t as = 2;
        while (as < tokens.size() && !isWord(text, tokens[as], "AS"))
            ++as;
        size_t key = as + 2;
        while (key < tokens.size() && !isWord(text, tokens[key], "KEY"))
            ++key;
        if (as >= tokens.size() || key + 1 >= tokens.size())
            return SQLITE_OK;
        *handled = true;

        // The engine parses the statement (and so refuses anything after the key expression) and carries
        // it out; it only leaves the key aside, which the codec VFS takes for the file it opens next.
        sqlite3_stmt* attach = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &attach, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        KeyKind kind = KeyKind::Main;
        std::string bytes;
        rc = evaluateKey(db, text, tokens, key + 1, &kind, &bytes);
        CodecVfs* vfs = CodecVfs::ofConnection(db);
        if (rc == SQLITE_OK && vfs == nullptr && kind == KeyKind::Bytes)
            rc = codecSetError(db, "cannot key a database that was not opened through the codec");
        if (rc != SQLITE_OK) {
            sqlite3_finalize(attach);
            return rc;
        }
        if (kind == KeyKind::Bytes) {
            uint8_t derived[codecDerivedKeyLength];
            codecDeriveKey(bytes.data(), int(bytes.size()), derived);
            vfs->setPendingKey(derived);
            std::memset(derived, 0, sizeof derived);
        } else if (kind == KeyKind::Plain && vfs) {
            vfs->setPendingKey(nullptr);
        }
        sqlite3_step(attach);
        rc = sqlite3_finalize(attach);
        if (vfs)
            vfs->clearPendingKey();
        if (rc != SQLITE_OK || kind != KeyKind::Bytes)
            return rc;
        int last = 0;
        while (sqlite3_db_name(db, last + 1))
            ++last;
        sqlite3_file* attached = nullptr;
        sqlite3_file_control(db, sqlite3_db_name(db, last), SQLITE_FCNTL_FILE_POINTER, &attached);
        if (CodecVfs::kindOf(attached) == CodecVfs::FileKind::Foreign) {
            // The file was opened through another VFS (a URI naming one): it must not stay attached unkeyed.
            char* detach = sqlite3_mprintf("DETACH \"%w\"", sqlite3_db_name(db, last));
            sqlite3_exec(db, detach, nullptr, nullptr, nullptr);
            sqlite3_free(detach);
            return codecSetError(db, "cannot key a database that was not opened through the codec");
        }
        return rc;
    });
}
