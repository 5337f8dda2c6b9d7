/*
 * Turns the text of a prefs.js into a tree of nodes, one per part of a dotted key, and back into
 * user_pref lines. Text passes the size limits, then Parse reads it line by line and AttachValue
 * hangs each value under the node of its path, or in RootValues where the key has no dot. Queries
 * and edits work on that tree and leave Lines as they were loaded. Save writes what the tree
 * holds, sorted, so comments and lines that did not parse are not carried over. Edits set
 * Modified, and a completed Save clears it.
 */
#include "prefs/PrefsFile.h"

#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/TextFunctions.h"
#include "prefs/PrefsText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <deque>
#include <utility>

Q_LOGGING_CATEGORY(lcPrefs, "kavoren.prefs")

namespace {

// Blanks in the sense of the file format: every control character and the space.
bool IsBlank(QChar c)
{
    // Characters above the space count as text, the no-break space (0xA0) among them.
    return c.unicode() <= 0x20;
}

// QString::trimmed would not do here: it also strips the no-break space, and it leaves control
// characters such as NUL in place.
QString TrimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && IsBlank(text.at(start)))
        ++start;
    while (end > start && IsBlank(text.at(end - 1)))
        --end;
    return (start == 0 && end == text.size()) ? text : text.mid(start, end - start);
}

// Empty parts are dropped, so "a..b" and ".a.b." both give a and b. A key of nothing but dots, or
// an empty one, gives an empty list, which callers have to test for before they take the last
// part.
QStringList SplitKey(const QString& key)
{
    return key.split(QLatin1Char('.'), Qt::SkipEmptyParts);
}

// Thunderbird's own escaping of string values: backslash first, so that the backslashes added
// for quotes and line breaks are not doubled again.
QString EscapeValue(const QString& text)
{
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
               c == QLatin1Char('\r');
    });
    // Without any of the four special characters the text is returned as it is, sharing its data.
    if (plain)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One pass from the left, so that "\\n" is a backslash followed by n, not a backslash and a
// line feed.
QString UnescapeValue(const QString& text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept; the test also keeps the
        // read of i + 1 below in range.
        if (c != QLatin1Char('\\') || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar next = text.at(i + 1);
        switch (next.unicode()) {
        // These stand for themselves after a backslash. The extra step of i matters most for the
        // backslash: left unskipped, it would be read again as the start of another escape.
        case '\\':
        case '"':
        case '\n':
        case '\r':
            out += next;
            ++i;
            break;
        case 'n':
            out += QLatin1Char('\n');
            ++i;
            break;
        case 'r':
            out += QLatin1Char('\r');
            ++i;
            break;
        default:
            // i is not moved past the next character, so the following round copies it: a
            // backslash with t stays a backslash with t.
            out += c; // an unknown escape keeps its backslash
        }
    }
    return out;
}

// Invalid bytes of the file live on as lone surrogates (see PrefsText.h), which PCRE refuses
// to match against. The matchers see a copy with U+FFFD in their place: the same length, so
// offsets into the copy are offsets into the original, and a character no pattern treats
// specially.
bool HasSurrogates(const QString& text)
{
    for (QChar c : text) {
        // Valid pairs count here too. The answer only decides whether a copy has to be made;
        // MatchableCopy then tells pairs from lone halves.
        if (c.isSurrogate())
            return true;
    }
    return false;
}

QString MatchableCopy(const QString& text)
{
    if (!HasSurrogates(text))
        return text;
    QString copy = text;
    const qsizetype n = copy.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = copy.at(i);
        // A valid pair is one real character and stays. Stepping over its low half keeps that half
        // from being taken for a lone one in the next round.
        if (c.isHighSurrogate() && i + 1 < n && copy.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            copy[i] = QChar::ReplacementCharacter;
    }
    return copy;
}

// Optional sign, digits with an optional fraction (or a fraction alone), optional exponent.
bool IsNumberText(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Moves i past a run of ASCII digits and returns how many there were. QChar::isDigit would
    // also accept the digits of other scripts.
    auto digits = [&]() {
        const qsizetype start = i;
        while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
            ++i;
        return i - start;
    };
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    // Digits may stand on either side of the point: "5", "5." and ".5" pass, while ".", "-" and an
    // empty text do not.
    if (mantissa == 0)
        return false;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        // An exponent mark needs digits after it: "1e5" is a number, "1e" and "1e+" are not.
        if (digits() == 0)
            return false;
    }
    // Anything left over makes it text: for "12px" the scan stops at i = 2 with n = 4.
    return i == n;
}

// Removes /* ... */ comments from the joined text. A "/*" inside a quoted string or after
// "//" or "#" on a line is not a comment: values such as "text/*" or "*/*" are common in
// prefs.js, and treating them as comment delimiters would swallow the lines between them,
// which the next save would then drop from the file. A "/*" with no closing "*/" is left as
// it stands.
QString RemoveBlockComments(const QString& text)
{
    if (!text.contains(QLatin1String("/*")))
        return text;
    enum class State
    {
        Normal,
        String,
        LineComment
    };
    QString out;
    out.reserve(text.size());
    State state = State::Normal;
    bool lineStart = true; // only blanks so far on this line
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A line feed ends whatever state was open, so a string with its closing quote missing
        // affects the rest of its own line and no more.
        if (c == QLatin1Char('\n')) {
            state = State::Normal;
            lineStart = true;
            out += c;
            continue;
        }
        switch (state) {
        case State::String:
            // An escaped character is copied together with its backslash, so that an escaped quote
            // does not end the string. A backslash right before a line feed is left to the plain
            // path, because the line feed itself must still reset the state above.
            if (c == QLatin1Char('\\') && i + 1 < n && text.at(i + 1) != QLatin1Char('\n')) {
                out += c;
                out += text.at(++i);
                continue;
            }
            if (c == QLatin1Char('"'))
                state = State::Normal;
            break;
        case State::LineComment:
            break;
        case State::Normal:
            if (c == QLatin1Char('"')) {
                state = State::String;
            } else if (c == QLatin1Char('#') && lineStart) {
                // A "#" counts only as the first character after blanks; elsewhere on a line it is
                // ordinary text.
                state = State::LineComment;
            } else if (c == QLatin1Char('/') && i + 1 < n) {
                const QChar next = text.at(i + 1);
                if (next == QLatin1Char('/')) {
                    state = State::LineComment;
                } else if (next == QLatin1Char('*')) {
                    const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
                    if (close >= 0) {
                        // i is put on the closing slash and the loop steps past it. Line feeds
                        // inside the comment are dropped with it, so the text before and after it
                        // ends up on one line. lineStart is not touched: a "#" that follows a
                        // comment at the start of a line still opens a line comment.
                        i = close + 1;
                        continue;
                    }
                }
            }
            break;
        }
        if (!IsBlank(c))
            lineStart = false;
        out += c;
    }
    return out;
}

// The case-folded form of a line; ASCII, the usual case, is folded without Unicode tables.
QString SortKey(const QString& line)
{
    // The buffer may start out uninitialized because each position is written before the key is
    // returned, or the whole buffer is dropped at the first character outside ASCII.
    QString key(line.size(), Qt::Uninitialized);
    QChar* out = key.data();
    const QChar* in = line.constData();
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = in[i].unicode();
        // One such character sends the whole line through Qt's folding. For ASCII letters both
        // ways give the same result, so keys made either way can be compared with each other.
        if (c >= 0x80)
            return line.toCaseFolded();
        // Adding 32 turns an ASCII capital into its small letter: 'A' is 65 and 'a' is 97.
        out[i] = QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c);
    }
    return key;
}

// QSaveFile writes into a temporary file and puts it in place of the target at commit, so a
// failure before that leaves the old file whole. Every failure is logged and returned as false.
bool WriteLinesAtomically(const QStringList& lines, const QString& fileName)
{
    QString text;
    qsizetype size = 0;
    // The two extra characters are the CR LF that each line gets, the last one included.
    for (const QString& line : lines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPrefs) << "cannot write" << fileName << file.errorString();
        return false;
    }
    const QByteArray bytes = EncodePrefsText(text);
    // A short write counts as a failure. commit is then not reached, and QSaveFile discards the
    // temporary file when it is destroyed.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcPrefs) << "cannot write" << fileName << file.errorString();
        return false;
    }
    return true;
}

// Goes depth first, each node before its own children. The recursion is as deep as the tree; for a
// loaded file Parse bounds that through MaxKeyParts. Names alone may repeat between branches,
// paths show where each one belongs.
void CollectChildren(const TTBPrefsNode* node, bool recursive, bool namesOnly, QStringList& out)
{
    for (const auto& child : node->Children) {
        out.append(namesOnly ? child->Name : child->Path);
        if (recursive)
            CollectChildren(child.get(), recursive, namesOnly, out);
    }
}

// Lines are built anew from the values' present state, not taken from their Line member, so edits
// show in the output.
void AppendValueLines(const TTBPrefsNode* node, QStringList& out)
{
    for (const auto& value : node->Values)
        out.append(value->ToLine());
}

void AppendDescendantLines(const TTBPrefsNode* node, const QStringList& listedKeys,
                           QStringList& out)
{
    for (const auto& child : node->Children) {
        // The values of a child that is itself a listed key are left out, because GetLines writes
        // them when it comes to that key. The comparison ignores letter case, as the node lookup
        // does.
        if (!listedKeys.contains(child->Path, Qt::CaseInsensitive))
            AppendValueLines(child.get(), out);
        AppendDescendantLines(child.get(), listedKeys, out);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

EPrefsFileNotFound::EPrefsFileNotFound(const QString& fileName)
    : EKavorenError(sidNamedFileNotFound, {fileName},
                    QStringLiteral("Prefs.js file not found:") + QLatin1Char('\r') + fileName),
      m_message(QStringLiteral("Prefs.js file not found:") + QLatin1Char('\r') + fileName),
      m_fileName(fileName)
{
}

// ---------------------------------------------------------------------------------------------

void TTBPrefsValue::SetValue(const QString& rawText)
{
    SetValue(QStringView(rawText));
}

// Takes the raw text between the comma and the closing parenthesis and sets Text and Kind. Escapes
// are resolved while the outer quotes are still on, and then at most one quote is cut from each
// end: "a\"b" first becomes "a"b" and then a"b.
void TTBPrefsValue::SetValue(QStringView rawText)
{
    while (!rawText.isEmpty() && IsBlank(rawText.front()))
        rawText = rawText.mid(1);
    while (!rawText.isEmpty() && IsBlank(rawText.back()))
        rawText.chop(1);
    // Holds the unescaped text that t then points into, so it has to live as long as t is used.
    QString unescaped;
    QStringView t = rawText;
    if (t.contains(QLatin1Char('\\'))) {
        unescaped = UnescapeValue(t.toString());
        t = unescaped;
    }
    if (t == QLatin1String("\"\"")) {
        Text.clear();
        Kind = pkString;
        return;
    }
    bool leading = false;
    bool trailing = false;
    if (t.startsWith(QLatin1Char('"'))) {
        t = t.mid(1);
        leading = true;
    }
    if (!t.isEmpty() && t.endsWith(QLatin1Char('"'))) {
        t.chop(1);
        trailing = true;
    }
    Text = t.toString();
    // A full pair of quotes makes it a string whatever is inside: "5" in quotes is a string, a
    // bare 5 is a number. Bare text that is neither a number nor true or false falls through to
    // string, and ToLine will then write it in quotes.
    if (leading && trailing)
        Kind = pkString;
    else if (IsNumberText(Text))
        Kind = pkNumber;
    else if (Text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
             Text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        Kind = pkBoolean;
    else
        Kind = pkString;
}

// Kind decides about the quotes: the text 5 under a.b is written as user_pref("a.b", 5); for a
// number and as user_pref("a.b", "5"); for a string. A Kind that does not fit the text would
// therefore change what the next load reads.
QString TTBPrefsValue::ToLine() const
{
    const QString v = EscapeValue(Text);
    QString line;
    line.reserve(16 + Path.size() + Name.size() + v.size());
    line += QLatin1String("user_pref(\"");
    if (!Path.isEmpty()) {
        line += Path;
        line += QLatin1Char('.');
    }
    line += Name;
    line += QLatin1String("\", ");
    if (Kind == pkString)
        line += QLatin1Char('"');
    line += v;
    if (Kind == pkString)
        line += QLatin1Char('"');
    line += QLatin1String(");");
    return line;
}

// A number or boolean is a list of one. In a string, empty items are dropped, so "a,,b" gives two
// items and an empty text gives none. Blanks around an item are kept.
QStringList TTBPrefsValue::AsList() const
{
    if (Kind != pkString)
        return {Text};
    return Text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------------------------------------

TTBPrefsValue* TTBPrefsValueList::Add(std::unique_ptr<TTBPrefsValue> value)
{
    // Taken before the pointer is moved from; the index and the caller both hold this raw address,
    // while m_items owns the object.
    TTBPrefsValue* raw = value.get();
    auto it = m_byName.find(raw->Name);
    // A name that is already there has its value replaced in the same position, so of two lines
    // with one key the later wins. Names are compared with their letter case, unlike node names.
    if (it != m_byName.end()) {
        TTBPrefsValue* old = it.value();
        for (auto& item : m_items) {
            if (item.get() == old) {
                // This destroys the old value; pointers to it that a caller still holds are no
                // longer valid. The index is switched to the new one right below.
                item = std::move(value);
                break;
            }
        }
        it.value() = raw;
        return raw;
    }
    m_items.push_back(std::move(value));
    m_byName.insert(raw->Name, raw);
    return raw;
}

void TTBPrefsValueList::Delete(int index)
{
    TTBPrefsValue* value = Get(index);
    // The index entry has to go first, while value can still be read: m_byName does not own what
    // it points to, and the erase at the end destroys it.
    auto it = m_byName.find(value->Name);
    if (it != m_byName.end() && it.value() == value)
        m_byName.erase(it);
    m_items.erase(m_items.begin() + index);
}

void TTBPrefsValueList::Clear()
{
    m_byName.clear();
    m_items.clear();
}

int TTBPrefsValueList::IndexOf(const QString& name) const
{
    // The hash lookup settles a missing name without a walk through the list; the walk is needed
    // only to turn the pointer into a position.
    const TTBPrefsValue* value = Find(name);
    if (!value)
        return -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == value)
            return int(i);
    }
    return -1;
}

TTBPrefsValue* TTBPrefsValueList::Find(const QString& name) const
{
    // Gives null for an unknown name. The pointer stays good until the value is replaced, deleted
    // or cleared.
    return m_byName.value(name, nullptr);
}

bool TTBPrefsValueList::Remove(const QString& name)
{
    const int index = IndexOf(name);
    if (index < 0)
        return false;
    Delete(index);
    return true;
}

// ---------------------------------------------------------------------------------------------

QString TTBPrefsNodeList::LookupKey(const QString& name)
{
    // Blanks around a name and its letter case do not count, so " Mail " and "mail" find the same
    // node. Add, Find and Delete must all go through this key, or the index would miss nodes.
    const QString trimmed = TrimBlanks(name);
    // Most key parts are lower-case ASCII already; they need no folded copy.
    const bool folded = std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return c.unicode() < 0x80 && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
    return folded ? trimmed : trimmed.toCaseFolded();
}

// A second node of the same name does not replace the first, as a value would: both stay in the
// list, and Find goes on returning the first one.
TTBPrefsNode* TTBPrefsNodeList::Add(std::unique_ptr<TTBPrefsNode> node)
{
    TTBPrefsNode* raw = node.get();
    m_items.push_back(std::move(node));
    const QString key = LookupKey(raw->Name);
    if (!m_byName.contains(key))
        m_byName.insert(key, raw);
    return raw;
}

void TTBPrefsNodeList::Delete(int index)
{
    TTBPrefsNode* node = Get(index);
    const QString key = LookupKey(node->Name);
    auto it = m_byName.find(key);
    // The index needs mending only if it points at this node; a later node of the same name is not
    // in it.
    if (it != m_byName.end() && it.value() == node) {
        m_byName.erase(it);
        // Another node of the same name (possible only through direct list edits) takes over.
        for (const auto& other : m_items) {
            if (other.get() != node && LookupKey(other->Name) == key) {
                m_byName.insert(key, other.get());
                break;
            }
        }
    }
    // This comes last, because it destroys the node together with everything below it, and the
    // node is still read above.
    m_items.erase(m_items.begin() + index);
}

void TTBPrefsNodeList::Clear()
{
    m_byName.clear();
    m_items.clear();
}

TTBPrefsNode* TTBPrefsNodeList::Find(const QString& name) const
{
    return m_byName.value(LookupKey(name), nullptr);
}

TTBPrefsNodeList::Items TTBPrefsNodeList::TakeAll()
{
    // The index is emptied along with the list, since its pointers would outlive this list's
    // ownership of the nodes. The list itself stays usable.
    m_byName.clear();
    return std::exchange(m_items, {});
}

bool TTBPrefsNodeList::Remove(const TTBPrefsNode* node)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        // Compared by address, so the very node asked for goes, even where another one has the
        // same name.
        if (m_items[i].get() == node) {
            Delete(int(i));
            return true;
        }
    }
    return false;
}

TTBPrefsNode::~TTBPrefsNode()
{
    // A damaged or hostile file can nest keys far deeper than a destructor chain could go.
    TTBPrefsNodeList::Items pending = Children.TakeAll();
    while (!pending.empty()) {
        std::unique_ptr<TTBPrefsNode> node = std::move(pending.back());
        pending.pop_back();
        // The children are moved out before node is destroyed at the end of the round. Each node
        // thus dies with an empty list, and destructors do not nest along the depth of the tree.
        for (auto& child : node->Children.TakeAll())
            pending.push_back(std::move(child));
    }
}

// ---------------------------------------------------------------------------------------------

EPrefsFileDamaged::EPrefsFileDamaged(const QString& fileName, const QString& detail)
    : EKavorenError(sidMsgPrefsFileDamaged, {fileName}, fileName + QLatin1String(": ") + detail)
{
}

TTBPrefsFile::TTBPrefsFile(const QString& fileName)
{
    QFile file(fileName);
    // A file that exists but cannot be opened is reported as not found as well.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        throw EPrefsFileNotFound(fileName);
    // The file name also serves as the default target of Save and as the base for
    // MakeRelativePath.
    FileName = fileName;
    // Has to be set before SetText, whose errors quote it.
    m_sourceName = fileName;
    // Read one byte past the limit, so that a file that grows meanwhile is caught as well.
    const QByteArray bytes = file.read(TPrefsLimits::MaxFileBytes + 1);
    if (bytes.size() > TPrefsLimits::MaxFileBytes)
        throw EPrefsFileDamaged(fileName, QStringLiteral("larger than %1 bytes")
                                              .arg(TPrefsLimits::MaxFileBytes));
    SetText(DecodePrefsBytes(bytes));
}

// FileName stays empty for an object made this way: Save then needs a file name of its own, and
// MakeRelativePath has no base folder to start from.
std::unique_ptr<TTBPrefsFile> TTBPrefsFile::CreateFromLines(const QStringList& lines,
                                                            const QString& sourceName)
{
    std::unique_ptr<TTBPrefsFile> prefs(new TTBPrefsFile);
    prefs->m_sourceName = sourceName;
    // The limits are checked here because this way does not pass through SetText.
    if (lines.size() > TPrefsLimits::MaxLines)
        throw EPrefsFileDamaged(sourceName, QStringLiteral("more than %1 lines")
                                                .arg(TPrefsLimits::MaxLines));
    for (const QString& line : lines)
        if (line.size() > TPrefsLimits::MaxLineLength)
            throw EPrefsFileDamaged(sourceName, QStringLiteral("a line longer than %1 characters")
                                                    .arg(TPrefsLimits::MaxLineLength));
    prefs->Lines = lines;
    prefs->Parse();
    return prefs;
}

std::unique_ptr<TTBPrefsFile> TTBPrefsFile::CreateFromBytes(const QByteArray& bytes,
                                                            const QString& sourceName)
{
    // Checked before decoding, so that an oversized buffer is not turned into text first.
    if (bytes.size() > TPrefsLimits::MaxFileBytes)
        throw EPrefsFileDamaged(sourceName, QStringLiteral("larger than %1 bytes")
                                                .arg(TPrefsLimits::MaxFileBytes));
    std::unique_ptr<TTBPrefsFile> prefs(new TTBPrefsFile);
    prefs->m_sourceName = sourceName;
    prefs->SetText(DecodePrefsBytes(bytes));
    return prefs;
}

void TTBPrefsFile::SetText(const QString& text)
{
    // Counted before the split: a file of nothing but line breaks would otherwise become
    // millions of empty lines before any check could look at them.
    qsizetype lines = 0;
    qsizetype lineStart = 0;
    const qsizetype n = text.size();
    const QChar* c = text.constData();
    // Runs up to i == n so that the last line is measured too when no break follows it; c[i] is
    // not read at that position. An empty text counts as one line.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && c[i] != QLatin1Char('\n') && c[i] != QLatin1Char('\r'))
            continue;
        if (i - lineStart > TPrefsLimits::MaxLineLength)
            throw EPrefsFileDamaged(m_sourceName, QStringLiteral("a line longer than %1 characters")
                                                      .arg(TPrefsLimits::MaxLineLength));
        if (++lines > TPrefsLimits::MaxLines)
            throw EPrefsFileDamaged(m_sourceName, QStringLiteral("more than %1 lines")
                                                      .arg(TPrefsLimits::MaxLines));
        // CR LF is one break. Without this step "a\r\nb" would count as three lines instead of
        // two.
        if (i + 1 < n && c[i] == QLatin1Char('\r') && c[i + 1] == QLatin1Char('\n'))
            ++i;
        lineStart = i + 1;
    }
    Lines = SplitTextLines(text);
    Parse();
}

// The copy is parsed from Lines, that is, from the text as it was loaded. The editing methods
// change the tree and not Lines, so edits made before the call are not in the copy. The copy has
// no FileName.
std::unique_ptr<TTBPrefsFile> TTBPrefsFile::Clone() const
{
    return CreateFromLines(Lines);
}

void TTBPrefsFile::Parse()
{
    try {
        // Only block comments and lines with embedded breaks need the joined text; the usual
        // file has neither and is parsed line by line as it stands.
        const bool needsJoin = std::any_of(Lines.begin(), Lines.end(), [](const QString& line) {
            const qsizetype n = line.size();
            const QChar* c = line.constData();
            for (qsizetype i = 0; i < n; ++i) {
                if (c[i] == QLatin1Char('\n') || c[i] == QLatin1Char('\r') ||
                    (c[i] == QLatin1Char('/') && i + 1 < n && c[i + 1] == QLatin1Char('*')))
                    return true;
            }
            return false;
        });
        // Joining lets a comment that spans several lines be seen whole, and splitting again
        // separates lines that held a break of their own. The result is used for parsing only;
        // Lines keeps the original text.
        const QStringList lines =
            needsJoin ? SplitTextLines(RemoveBlockComments(Lines.join(QLatin1Char('\n')))) : Lines;
        // The node of the value attached last. Neighbouring lines often share a path, and
        // AttachValue then needs no lookup.
        TTBPrefsNode* lastNode = nullptr;
        qsizetype values = 0;
        for (const QString& rawLine : lines) {
            const QString line = TrimBlanks(rawLine);
            if (line.isEmpty())
                continue;
            auto value = ParseLine(line);
            // Anything that is not a well-formed user_pref statement is passed over and so has no
            // place in the tree.
            if (!value)
                continue;
            if (++values > TPrefsLimits::MaxValues)
                throw EPrefsFileDamaged(m_sourceName, QStringLiteral("more than %1 values")
                                                          .arg(TPrefsLimits::MaxValues));
            // The path has one part more than it has dots, and the name is one more, hence the 2:
            // a.b.c has the path a.b with one dot, which makes three parts.
            if (value->Path.count(QLatin1Char('.')) + 2 > TPrefsLimits::MaxKeyParts)
                throw EPrefsFileDamaged(m_sourceName,
                                        QStringLiteral("a key of more than %1 parts")
                                            .arg(TPrefsLimits::MaxKeyParts));
            AttachValue(std::move(value), lastNode);
            // Each node stores its full path, so nested keys take more room than their own length:
            // a.b.c.d creates the paths a, a.b and a.b.c, 1 + 3 + 5 = 9 characters. The sum is
            // checked after each value, so loading stops soon after it passes the limit.
            if (m_nodePathChars > TPrefsLimits::MaxNodePathChars)
                throw EPrefsFileDamaged(m_sourceName,
                                        QStringLiteral("keys of more than %1 characters in all")
                                            .arg(TPrefsLimits::MaxNodePathChars));
        }
    } catch (const EPrefsFileDamaged&) {
        // A breach of a limit has to reach the caller. Other exceptions are shown as a message
        // below, and the values attached up to then stay in the tree.
        throw;
    } catch (const std::exception& e) {
        ShowPlainMsg(QStringLiteral("Debug PrefsParse Error:") + QLatin1String("\r\r") +
                     QString::fromLocal8Bit(e.what()));
    }
}

void TTBPrefsFile::AttachValue(std::unique_ptr<TTBPrefsValue> value, TTBPrefsNode*& lastNode)
{
    // A root value leaves lastNode alone, so the shortcut still works for the line after it.
    if (value->Path.isEmpty()) {
        value->Node = nullptr;
        RootValues.Add(std::move(value));
        return;
    }
    // The shortcut needs the path in the very same spelling; one that differs in case takes the
    // longer way and still arrives at the same node. lastNode cannot dangle, since parsing adds
    // nodes and removes none.
    TTBPrefsNode* node =
        (lastNode && lastNode->Path == value->Path) ? lastNode : FindOrCreateNode(value->Path);
    lastNode = node;
    value->Node = node;
    node->Values.Add(std::move(value));
}

std::unique_ptr<TTBPrefsValue> TTBPrefsFile::ParseLine(const QString& line)
{
    // The key is matched lazily: with a greedy key, a string value holding a quote followed
    // by a comma (every JSON value Thunderbird stores) would be read as part of the key.
    static const QRegularExpression pattern(
        QStringLiteral("^user_pref[ \\t]*\\([ \\t]*\"([^\\n\\r\\f\\e\\a]+?)\"[ \\t]*,[ \\t]*"
                       "([^\\n\\r]+)[ \\t]*\\)[ \\t]*;$"));
    // A cheap test that spares comments and other text the regular expression.
    if (!line.startsWith(QLatin1String("user_pref")))
        return nullptr;
    try {
        const QRegularExpressionMatch match = pattern.match(MatchableCopy(line));
        if (!match.hasMatch())
            return nullptr;
        // The pieces are cut from line and not from the copy, so replacement characters do not get
        // into keys or values.
        auto group = [&](int n) {
            return line.mid(match.capturedStart(n), match.capturedLength(n));
        };
        const QString key = TrimBlanks(group(1));
        auto value = std::make_unique<TTBPrefsValue>();
        // The last dot divides path and name: mail.server.server1.type gives the path
        // mail.server.server1 and the name type.
        const qsizetype lastDot = key.lastIndexOf(QLatin1Char('.'));
        if (!key.isEmpty() && !key.startsWith(QLatin1Char('.')) && lastDot != key.size() - 1 &&
            !key.contains(QLatin1String(".."))) {
            // No empty parts to drop: cut at the last dot without splitting the whole key.
            value->Name = lastDot < 0 ? key : key.mid(lastDot + 1);
            value->Path = lastDot < 0 ? QString() : key.left(lastDot);
        } else {
            // Empty parts are dropped here: ".a..b" becomes the path a and the name b. A key
            // without any real part is refused.
            const QStringList parts = SplitKey(key);
            if (parts.isEmpty())
                return nullptr;
            value->Name = parts.last();
            value->Path = parts.mid(0, parts.size() - 1).join(QLatin1Char('.'));
        }
        value->Line = TrimBlanks(line);
        // The second group is greedy: it reaches to the last closing parenthesis, so a value may
        // contain parentheses itself. It can also take in blanks before that parenthesis, which
        // SetValue strips.
        value->SetValue(QStringView(line).mid(match.capturedStart(2), match.capturedLength(2)));
        return value;
    } catch (const std::exception&) {
        return nullptr;
    }
}

TTBPrefsNode* TTBPrefsFile::FindOrCreateNode(const QString& key)
{
    // Stays null if the key has no parts. SetValueText takes that to mean RootValues, CopyNode
    // gives up.
    TTBPrefsNode* parent = nullptr;
    TTBPrefsNodeList* level = &RootNodes;
    const qsizetype n = key.size();
    for (qsizetype start = 0; start < n;) {
        qsizetype end = key.indexOf(QLatin1Char('.'), start);
        if (end < 0)
            end = n;
        // An empty part creates no level, so "a..b" leads to the same node as "a.b".
        if (end == start) {
            ++start;
            continue;
        }
        // Looked up without copying the part; a copy is made only for a new node.
        const QString part = QString::fromRawData(key.constData() + start, end - start);
        start = end + 1;
        TTBPrefsNode* node = level->Find(part);
        if (!node) {
            auto created = std::make_unique<TTBPrefsNode>();
            // part only borrows the buffer of key, so the stored name must be a real copy; a
            // shared one would dangle once key is gone.
            created->Name = QString(part.constData(), part.size());
            // The key's own spelling up to here, which may differ in case from the parent's.
            const QString prefix = key.left(end);
            // For the key a.b.c the three rounds give a, a.b and a.b.c. A prefix with empty parts
            // is put together again without them, so that Path holds single dots only.
            created->Path =
                prefix.startsWith(QLatin1Char('.')) || prefix.contains(QLatin1String(".."))
                    ? SplitKey(prefix).join(QLatin1Char('.'))
                    : prefix;
            created->Parent = parent;
            // Counted for new nodes only; Parse holds the sum against MaxNodePathChars.
            m_nodePathChars += created->Path.size();
            node = level->Add(std::move(created));
        }
        parent = node;
        level = &node->Children;
    }
    return parent;
}

// The lookup counterpart of FindOrCreateNode: it adds nothing and gives null for an empty key or
// as soon as one part is missing. Letter case does not matter in any part.
TTBPrefsNode* TTBPrefsFile::FindNode(const QString& key) const
{
    const QStringList parts = SplitKey(key);
    if (parts.isEmpty())
        return nullptr;
    const TTBPrefsNodeList* level = &RootNodes;
    TTBPrefsNode* node = nullptr;
    for (const QString& part : parts) {
        node = level->Find(part);
        if (!node)
            return nullptr;
        level = &node->Children;
    }
    return node;
}

const TTBPrefsValue* TTBPrefsFile::FindValue(const QString& key) const
{
    // What follows the last dot is the value's name and has to match in letter case, whereas the
    // node part before it need not. A key without a dot can only be a root value.
    const int dot = key.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return RootValues.Find(key);
    const TTBPrefsNode* node = FindNode(key.left(dot));
    return node ? node->Values.Find(key.mid(dot + 1)) : nullptr;
}

// A missing node, a missing value and an empty value all give an empty string; FindValue can tell
// them apart. An empty key finds no node, so root values are not reached this way.
QString TTBPrefsFile::GetValue(const QString& key, const QString& name) const
{
    const TTBPrefsNode* node = FindNode(key);
    if (!node)
        return {};
    const TTBPrefsValue* value = node->Values.Find(name);
    return value ? value->Text : QString();
}

QStringList TTBPrefsFile::GetValueList(const QString& key, const QString& name) const
{
    const TTBPrefsNode* node = FindNode(key);
    if (!node)
        return {};
    const TTBPrefsValue* value = node->Values.Find(name);
    return value ? value->AsList() : QStringList();
}

// An unknown key gives an empty list, and so does an empty one: the top-level nodes are not
// listed.
QStringList TTBPrefsFile::GetChildren(const QString& key, bool recursive, bool namesOnly) const
{
    QStringList out;
    if (const TTBPrefsNode* node = FindNode(key))
        CollectChildren(node, recursive, namesOnly, out);
    return out;
}

QStringList TTBPrefsFile::GetKeyWithChildren(const QString& key, bool recursive) const
{
    const TTBPrefsNode* node = FindNode(key);
    if (!node)
        return {};
    // The key itself comes first, in the caller's spelling; the ones below it follow as their
    // nodes' full paths.
    QStringList out{key};
    if (recursive)
        CollectChildren(node, true, false, out);
    return out;
}

// Keys that do not exist are skipped, and the others are written in the order given, each with its
// own values before those of its descendants.
QStringList TTBPrefsFile::GetLines(const QStringList& keys, bool recursive) const
{
    QStringList out;
    for (const QString& key : keys) {
        const TTBPrefsNode* node = FindNode(key);
        if (!node)
            continue;
        AppendValueLines(node, out);
        if (recursive)
            AppendDescendantLines(node, keys, out);
    }
    return out;
}

QStringList TTBPrefsFile::GetKeyLines(const QString& key, bool recursive) const
{
    return GetLines(QStringList{key}, recursive);
}

bool TTBPrefsFile::SaveKeysToFile(const QStringList& keys, const QString& fileName,
                                  const QStringList& extraLines) const
{
    // Unlike Save, this neither sorts nor keeps a backup: the lines stay in key order, and
    // extraLines follow unchanged.
    return WriteLinesAtomically(GetLines(keys, true) + extraLines, fileName);
}

QString TTBPrefsFile::MakeRelativePath(const QString& absoluteDir) const
{
    auto split = [](const QString& path) {
        QStringList parts;
        qsizetype start = 0;
        // Runs one past the end so that the last part is taken without a separator after it.
        // Repeated separators yield no empty parts.
        for (qsizetype i = 0; i <= path.size(); ++i) {
            if (i == path.size() || path.at(i) == QLatin1Char('/') ||
                path.at(i) == QLatin1Char('\\')) {
                if (i > start)
                    parts.append(path.mid(start, i - start));
                start = i + 1;
            }
        }
        return parts;
    };
    // Both separators, so that a Windows profile's file name works the same as a Linux one.
    QStringList base = split(FileName);
    if (!base.isEmpty())
        base.removeLast(); // the file's own name
    const QStringList target = split(absoluteDir);
    // The shared leading folders are skipped, one "../" is added for each folder left in the base,
    // then the rest of the target follows. With the file /home/u/p/prefs.js and the target
    // /home/u/Mail/Local, two folders are shared, which gives [ProfD]../Mail/Local. Folder names
    // are compared with their letter case.
    qsizetype common = 0;
    while (common < base.size() && common < target.size() && base[common] == target[common])
        ++common;
    QString result = QStringLiteral("[ProfD]");
    for (qsizetype i = common; i < base.size(); ++i)
        result += QLatin1String("../");
    for (qsizetype i = common; i < target.size(); ++i)
        result += target[i] + QLatin1Char('/');
    // The closing slash goes. A target equal to the file's own folder has none and stays plain
    // [ProfD].
    if (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

// The typed setters and CopyValue all end here. Missing nodes on the way are created, an existing
// value is changed in place so that pointers to it stay good, and Modified is set even if the text
// is the same as before.
bool TTBPrefsFile::SetValueText(const QString& key, const QString& name, uint8_t kind,
                                const QString& text)
{
    TTBPrefsNode* node = FindOrCreateNode(key);
    TTBPrefsValueList& list = node ? node->Values : RootValues;
    TTBPrefsValue* value = list.Find(name);
    if (!value) {
        auto created = std::make_unique<TTBPrefsValue>();
        created->Name = name;
        created->Path = node ? node->Path : QString();
        created->Node = node;
        value = list.Add(std::move(created));
    } else {
        // Line held the text as it was read, which no longer describes the value.
        value->Line.clear();
    }
    value->Kind = kind;
    value->Text = text;
    Modified = true;
    return true;
}

bool TTBPrefsFile::SetString(const QString& key, const QString& name, const QString& text)
{
    return SetValueText(key, name, pkString, text);
}

bool TTBPrefsFile::SetBool(const QString& key, const QString& name, bool flag)
{
    return SetValueText(key, name, pkBoolean,
                        flag ? QStringLiteral("true") : QStringLiteral("false"));
}

bool TTBPrefsFile::SetNumber(const QString& key, const QString& name, qint64 number)
{
    return SetValueText(key, name, pkNumber, QString::number(number));
}

// The node remains even when its last value goes; removing nodes is left to DeleteKey.
bool TTBPrefsFile::DeleteValue(const QString& key, const QString& name)
{
    TTBPrefsNode* node = FindNode(key);
    if (!node)
        return false;
    Modified = true;
    return node->Values.Remove(name);
}

// Returns true only if the node itself was removed. On false its values may still be gone, which
// Modified then shows.
bool TTBPrefsFile::DeleteKey(const QString& key, bool withChildren)
{
    TTBPrefsNode* node = FindNode(key);
    if (!node)
        return false;
    // Removing the values is a change to the file even when the node itself must stay, so it
    // marks the file modified; otherwise a caller that saves only modified files would lose it.
    if (node->Values.Count() > 0) {
        node->Values.Clear();
        Modified = true;
    }
    // A node with children is their only link to the tree, so without withChildren it stays,
    // emptied of values.
    if (!withChildren && node->Children.Count() > 0)
        return false;
    // Top-level nodes have no parent and are owned by RootNodes. Remove destroys the node and
    // everything below it, so node must not be used afterwards.
    TTBPrefsNodeList& owner = node->Parent ? node->Parent->Children : RootNodes;
    owner.Remove(node);
    Modified = true;
    return true;
}

// Merges into the target: values already there stay unless the source has one of the same name,
// which then replaces it.
bool TTBPrefsFile::CopyNode(const QString& targetKey, const TTBPrefsNode* sourceNode)
{
    if (!sourceNode)
        return false;
    // Take the source's lines and children before the target exists: the source may be the
    // target or one of its ancestors, and the copy must neither see its own additions nor
    // replace a value that is still being read.
    QStringList lines;
    AppendValueLines(sourceNode, lines);
    // Plain pointers are enough, because the copying adds nodes and removes none, and a node keeps
    // its address when the list that owns it grows.
    std::vector<const TTBPrefsNode*> children;
    for (const auto& child : sourceNode->Children)
        children.push_back(child.get());

    TTBPrefsNode* target = FindOrCreateNode(targetKey);
    if (!target)
        return false;
    bool copied = false;
    for (const QString& line : lines) {
        // Passing through the text form gives a new value that shares no object with the source,
        // which may belong to another file.
        std::unique_ptr<TTBPrefsValue> value = ParseLine(line);
        if (!value)
            continue;
        // The parsed path is still the source's. Left so, ToLine would write the copy under the
        // old key.
        value->Path = target->Path;
        value->Node = target;
        target->Values.Add(std::move(value));
        copied = true;
    }
    for (const TTBPrefsNode* child : children) {
        // The child keeps its name under the new path: copying a.b to a.c takes a.b.x to a.c.x.
        CopyNode(target->Path + QLatin1Char('.') + child->Name, child);
        copied = true;
    }
    if (copied)
        Modified = true;
    return copied;
}

bool TTBPrefsFile::CopyValue(const QString& key, const TTBPrefsValue& source)
{
    const int dot = key.lastIndexOf(QLatin1Char('.'));
    // Refuses a key without a dot and one whose only dot stands first, such as ".x": neither has a
    // node part.
    if (dot <= 0)
        return false;
    return SetValueText(key.left(dot), key.mid(dot + 1), source.Kind, source.Text);
}

bool TTBPrefsFile::AppendToList(const QString& key, const QString& name, const QStringList* items)
{
    if (!items)
        return false;
    // Duplicates are not looked for. A missing value starts a new list, and the result is stored
    // as a string even if a single number stood there before.
    const QStringList list = GetValueList(key, name) + *items;
    return SetString(key, name, list.join(QLatin1Char(',')));
}

// Starts at number and leaves it at the number used: with account1 and account2 present, 1 moves
// to 3 and account3 is returned. Nothing is reserved, so the caller has to create the key before
// asking again, or it gets the same name twice. A missing parent leaves number as it is.
QString TTBPrefsFile::UniqueKeyName(const QString& parentKey, const QString& baseName,
                                    int& number) const
{
    if (const TTBPrefsNode* parent = FindNode(parentKey)) {
        while (parent->Children.Find(baseName + QString::number(number)))
            ++number;
    }
    return baseName + QString::number(number);
}

QStringList TTBPrefsFile::CollectSaveLines() const
{
    QStringList lines;
    for (const auto& value : RootValues)
        lines.append(value->ToLine());
    // A queue visits the nodes level by level and needs no recursion. Save sorts the lines
    // afterwards, so this order decides only between lines that differ in nothing but letter case.
    std::deque<const TTBPrefsNode*> queue;
    for (const auto& node : RootNodes)
        queue.push_back(node.get());
    while (!queue.empty()) {
        const TTBPrefsNode* node = queue.front();
        queue.pop_front();
        for (const auto& child : node->Children)
            queue.push_back(child.get());
        AppendValueLines(node, lines);
    }
    return lines;
}

QString TTBPrefsFile::BackupFileName(const QString& fileName, const QString& stamp)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    // For prefs.js and a stamp S this gives prefs_S.js.bak; with no suffix the result is
    // prefs_S.bak.
    QString name = info.completeBaseName() + QLatin1Char('_') + stamp;
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    name += QLatin1String(".bak");
    // A bare file name stays bare, since QFileInfo would give "." as its path.
    return fileName.contains(QLatin1Char('/')) ? info.path() + QLatin1Char('/') + name : name;
}

bool TTBPrefsFile::Save(const QString& fileName, bool makeBackup)
{
    // An empty name means the file this object was loaded from; an object made from lines or bytes
    // has none, and Save then returns false.
    const QString target = fileName.isEmpty() ? FileName : fileName;
    if (target.isEmpty())
        return false;
    QStringList lines = CollectSaveLines();
    // With nothing to write the target is left untouched, which counts as success; Modified keeps
    // its state.
    if (lines.isEmpty())
        return true;

    if (makeBackup && QFileInfo::exists(target)) {
        const QString stamp = DateTimeStamp();
        const QString backup = BackupFileName(target, stamp);
        // A copy rather than a move: the old file stays in place until the new one has been
        // written completely. A copy made in the same second already holds an older state.
        if (!QFileInfo::exists(backup) && !QFile::copy(target, backup)) {
            qCWarning(lcPrefs) << "cannot keep a backup copy of" << target << "as" << backup;
            // Without a backup there is no save: this return comes before the target is touched.
            return false;
        }
    }

    // Sorting by case-folded copies gives the same order as a case-insensitive comparison at
    // a fraction of its cost, which on a large file is most of the time Save takes.
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i)
        keys.emplace_back(SortKey(lines[i]), i);
    // Only the folded texts are compared. Being stable, the sort keeps lines with equal folded
    // texts in the order they were collected, so the same tree gives the same file each time.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(lines.size());
    for (const auto& key : keys)
        sorted.append(lines[key.second]);
    if (!WriteLinesAtomically(sorted, target))
        return false;
    // Reached only after the file is in place, so a failed save leaves the changes marked as
    // unsaved.
    Modified = false;
    return true;
}
