/*
 * Renders a template in three stages. SetTpl normalises line ends, and Tokenize cuts the text once
 * into variable and block-marker tokens that hold offsets into it. The filling calls (BeginBlock,
 * SetVar or SetHtml, EndBlock) build a list of instances reached through a hash of folded paths,
 * each instance linked to its parent and holding first-wins variables. MakeHtml then walks the
 * tokens once per declared instance, copying literal text and looking each variable up through the
 * instance's parent chain. All filling must be done before MakeHtml, and the tokens must match the
 * current template text.
 */
#include "search/QorTpl.h"

#include <array>

#include "framework/KrLog.h"
#include "framework/KrTextFile.h"
#include "framework/KrUtils.h"

namespace {

const QString kLogTag = QStringLiteral("QorTpl");

// Only ASCII letters count, so a name starting with any other letter is not a variable.
bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsWordChar(QChar c) {
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

// Length of the marker "<!-- <word> block NAME -->" at i, or 0; the name goes to strName.
qsizetype MatchMarker(QStringView text, qsizetype i, QLatin1String prefix, QString& strName) {
    // The prefix matches in any case, the name needs at least one word character, and the suffix
    // must follow at once and exactly; e.g. "<!-- begin block row -->" at i gives 17 + 3 + 4 = 24.
    static const QLatin1String kSuffix{" -->"};
    if (text.size() - i < prefix.size() ||
        text.sliced(i, prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0) {
        return 0;
    }
    qsizetype j = i + prefix.size();
    const qsizetype nameStart = j;
    while (j < text.size() && IsWordChar(text[j])) {
        ++j;
    }
    if (j == nameStart || text.size() - j < kSuffix.size() ||
        text.sliced(j, kSuffix.size()) != kSuffix) {
        return 0;
    }
    strName = text.sliced(nameStart, j - nameStart).toString();
    return j + kSuffix.size() - i;
}

}  // namespace

bool TQorTpl::LoadTpl(const QString& aFileName) {
    TKrText text;
    if (!KrTextFile::Read(aFileName, text)) {
        TKrLog::Write(QStringLiteral("Template cannot be read: ") + aFileName, kLogTag);
        return false;
    }
    SetTpl(text.Text);
    return true;
}

void TQorTpl::SetTpl(const QString& strText) {
    // Whatever line ends the file has, the page gets CR LF after every line.
    static const QString kCrLf = QStringLiteral("\r\n");
    m_sTplString.clear();
    // The extra sixteenth is room for the CR added to LF-only lines; it only sets capacity, so
    // appending still grows the string when the guess is short.
    m_sTplString.reserve(strText.size() + strText.size() / 16);
    qsizetype lineStart = 0;
    // Each CR, LF or CR LF pair ends one line; e.g. "a\rb\nc" becomes "a\r\nb\r\nc\r\n".
    for (qsizetype i = 0; i < strText.size(); ++i) {
        const QChar c = strText[i];
        if (c != u'\r' && c != u'\n') {
            continue;
        }
        m_sTplString += QStringView(strText).sliced(lineStart, i - lineStart) + kCrLf;
        // The LF of a CR LF pair is consumed here so that the pair does not also end an empty
        // line.
        if (c == u'\r' && i + 1 < strText.size() && strText[i + 1] == u'\n') {
            ++i;
        }
        lineStart = i + 1;
    }
    // A last line without a line end still gets CR LF.
    if (lineStart < strText.size()) {
        m_sTplString += QStringView(strText).sliced(lineStart) + kCrLf;
    }
    // Token offsets index into m_sTplString, so they are rebuilt whenever the text is replaced.
    Tokenize();
}

void TQorTpl::Tokenize() {
    static const QLatin1String kBegin{"<!-- begin block "};
    static const QLatin1String kEnd{"<!-- end block "};
    m_oTokens.clear();
    const QStringView text(m_sTplString);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // A '{', a letter, word characters and '}' make a variable whose range covers both braces.
        // Without the closing brace only the '{' is passed over, so "{a{B}" still yields the
        // variable B.
        if (c == u'{' && i + 1 < text.size() && IsAsciiLetter(text[i + 1])) {
            qsizetype j = i + 2;
            while (j < text.size() && IsWordChar(text[j])) {
                ++j;
            }
            if (j < text.size() && text[j] == u'}') {
                m_oTokens.append(
                    {i, j + 1, KVariable, Fold(text.sliced(i + 1, j - i - 1).toString())});
                i = j + 1;
                continue;
            }
        } else if (c == u'<') {
            QString strName;
            // Markers are only tried at '<'; an end marker's name is kept but never compared with
            // the block it closes.
            if (const qsizetype len = MatchMarker(text, i, kBegin, strName)) {
                m_oTokens.append({i, i + len, KBeginBlock, Fold(strName)});
                i += len;
                continue;
            }
            if (const qsizetype len = MatchMarker(text, i, kEnd, strName)) {
                m_oTokens.append({i, i + len, KEndBlock, Fold(strName)});
                i += len;
                continue;
            }
        }
        ++i;
    }
}

void TQorTpl::SetVar(const QString& inToken, const QString& inValue) {
    static const QString kEscapedApostrophe = QStringLiteral("\\'");
    // The "\'" is undone before escaping, so the resulting apostrophe is escaped like any other
    // character.
    AddVar(inToken, KrUtils::HtmlEscape(
                        inValue.contains(kEscapedApostrophe)
                            ? QString(inValue).replace(kEscapedApostrophe, QStringLiteral("'"))
                            : inValue));
}

void TQorTpl::SetHtml(const QString& inToken, const QString& inMarkup) {
    AddVar(inToken, inMarkup);
}

void TQorTpl::AddVar(const QString& inToken, const QString& strMarkup) {
    // Values go into the innermost open instance, or into the top level when none is open. Names
    // compare in any case, so SetVar("a") after SetVar("A") in one instance is dropped.
    TInstance& instance = m_oVariables[m_oOpenInstances.last()];
    for (const auto& var : instance.Vars) {
        if (var.first.compare(inToken, Qt::CaseInsensitive) == 0) {
            return;
        }
    }
    instance.Vars.append({inToken, strMarkup});
}

void TQorTpl::BeginBlock(const QString& inBlockToken) {
    ++m_aBlockLevel;
    if (m_aBlockIndex.size() <= m_aBlockLevel) {
        m_aBlockIndex.resize(m_aBlockLevel + 1);
    }
    // Consecutive instances of one block are numbered on; any other block starts at 0. The
    // parent's index is part of the path, so children restart in each parent instance.
    const QString strPath = m_sCurBlock + u'@' + inBlockToken;
    int& counter = m_aBlockIndex[m_aBlockLevel];
    // E.g. "row" declared twice at the top gives "@row[0]" and "@row[1]". A child then gives
    // "@row[1]@cell", which restarts at 0 because the last name "@row" does not start with it. A
    // following "row" still counts on to [2], because "@row[1]@cell" starts with "@row".
    counter = m_sLastBlockName.startsWith(strPath) ? counter + 1 : 0;
    m_sLastBlockName = strPath;
    m_sCurBlock = strPath + u'[' + QString::number(counter) + u']';
    // A path declared twice is one instance: its first values stay in force.
    const QString strKey = Fold(m_sCurBlock);
    auto it = m_oInstanceIndex.constFind(strKey);
    if (it == m_oInstanceIndex.constEnd()) {
        // A new instance's parent is the one open now; the hash maps its folded path to its list
        // index.
        m_oVariables.append(TInstance{m_oOpenInstances.last(), {}});
        it = m_oInstanceIndex.insert(strKey, int(m_oVariables.size() - 1));
    }
    // Pushed even for a reused instance, so that each EndBlock pop pairs with one BeginBlock.
    m_oOpenInstances.append(*it);
}

void TQorTpl::EndBlock(const QString& /*aBlock*/) {
    // An unmatched EndBlock changes nothing, so later blocks still nest as before.
    if (m_aBlockLevel == 0) {
        TKrLog::Write(QStringLiteral("EndBlock without an open block"), kLogTag);
        return;
    }
    // Drops the last "@name[n]" segment; m_sLastBlockName is kept so that a following sibling of
    // the same name counts on.
    m_sCurBlock.truncate(m_sCurBlock.lastIndexOf(u'@'));
    m_oOpenInstances.removeLast();
    --m_aBlockLevel;
}

QString TQorTpl::InstanceValue(int iInstance, const QString& strName) const {
    // Walks up to the top level, whose Parent is -1; an instance of -1 finds nothing and yields an
    // empty string.
    for (int i = iInstance; i >= 0; i = m_oVariables[i].Parent) {
        for (const auto& var : m_oVariables[i].Vars) {
            if (var.first.compare(strName, Qt::CaseInsensitive) == 0) {
                return var.second;
            }
        }
    }
    return QString();
}

QString TQorTpl::GetVar(const QString& inCurBlock, const QString& inToken) const {
    // The nearest declared instance along the path; the top level when there is none.
    QString strPath = Fold(inCurBlock);
    // E.g. an undeclared "@row[1]@cell[3]" falls back to "@row[1]". When no '@' is left,
    // lastIndexOf gives -1, which qMax turns into an empty path, meaning the top level.
    while (!strPath.isEmpty() && !m_oInstanceIndex.contains(strPath)) {
        strPath.truncate(qMax<qsizetype>(0, strPath.lastIndexOf(u'@')));
    }
    return InstanceValue(strPath.isEmpty() ? 0 : m_oInstanceIndex.value(strPath), inToken);
}

void TQorTpl::MakeHtml() {
    // Per depth: scan point (characters and next token), the point after the end marker of the
    // block last left there, whether output is produced, and the current instance number.
    constexpr int kSlots = KMaxDepth + 2;
    // Two slots beyond KMaxDepth, because idx is read at depth + 1 after depth has reached
    // KMaxDepth.
    std::array<qsizetype, kSlots> pos{}, tokenAt{}, endPos{}, endTokenAt{};
    std::array<bool, kSlots> show{};
    std::array<int, kSlots> idx{};
    std::array<int, kSlots> instance{};  // the instance shown at each depth (-1: none)
    QList<qsizetype> segmentStarts;
    QString strPath;
    int depth = 0;
    // The zeroed arrays make instance[0] the top-level instance, shown from the start.
    show[0] = true;

    const QStringView text(m_sTplString);
    m_sHTML.clear();
    m_sHTML.reserve(text.size());
    const auto emitUpTo = [&](qsizetype to) {
        m_sHTML += text.sliced(pos[depth], to - pos[depth]);
    };
    const auto emitRestLiterally = [&](const QString& strWhy) {
        TKrLog::Write(strWhy + QStringLiteral("; the rest of the template is shown as it is"),
                      kLogTag);
        emitUpTo(text.size());
    };

    // E.g. "A<!-- begin block r -->x{V}<!-- end block r -->B" with @r[0] V=1 and @r[1] V=2 renders
    // "Ax1x2B". "A" goes out at the first begin marker, and each pass emits "x" and its value. The
    // third begin marker finds no @r[2] and resumes at "B".
    for (;;) {
        // When the tokens run out, the rest is copied from this depth's scan point, even inside a
        // block that was never closed.
        if (tokenAt[depth] >= m_oTokens.size()) {
            emitUpTo(text.size());
            return;
        }
        const TToken& token = m_oTokens[tokenAt[depth]];
        switch (token.Kind) {
            case KVariable:
                if (show[depth]) {
                    emitUpTo(token.Start);
                    m_sHTML += InstanceValue(instance[depth], token.Name);
                }
                // A hidden variable still moves the scan point past itself, so its text is never
                // copied later.
                pos[depth] = token.End;
                ++tokenAt[depth];
                break;
            case KBeginBlock: {
                if (depth >= KMaxDepth) {
                    emitRestLiterally(
                        QStringLiteral("Blocks nested deeper than %1").arg(KMaxDepth));
                    return;
                }
                // The scan point of this depth stays before the marker: the block is met again
                // for each instance, and the text before it is emitted the first time only.
                if (show[depth] && idx[depth + 1] == 0) {
                    emitUpTo(token.Start);
                }
                ++depth;
                pos[depth] = token.End;
                tokenAt[depth] = tokenAt[depth - 1] + 1;
                // The child counter restarts, so nested blocks begin at [0] in each instance of
                // this one.
                idx[depth + 1] = 0;
                segmentStarts.append(strPath.size());
                strPath += u'@' + token.Name + u'[' + QString::number(idx[depth]) + u']';
                instance[depth] = m_oInstanceIndex.value(strPath, -1);
                // When [0] is not declared, the block's text is still scanned with output off up
                // to its end marker. The block is then met again with index 1 and skipped through
                // the branch below.
                show[depth] = instance[depth] >= 0;
                if (!show[depth] && idx[depth] != 0) {
                    // Every instance has been rendered: resume after the end marker.
                    strPath.truncate(segmentStarts.takeLast());
                    idx[depth] = 0;
                    --depth;
                    pos[depth] = endPos[depth];
                    tokenAt[depth] = endTokenAt[depth];
                }
                break;
            }
            // The end marker closes whatever block is open, whatever its name.
            case KEndBlock:
                if (depth == 0) {
                    emitRestLiterally(QStringLiteral("End marker without an open block"));
                    return;
                }
                if (show[depth]) {
                    emitUpTo(token.Start);
                }
                // The parent's token index still points at the begin marker, so the loop enters
                // the block again for the next instance.
                ++idx[depth];
                strPath.truncate(segmentStarts.takeLast());
                --depth;
                // This is where the parent resumes once the next begin finds no further instance.
                endPos[depth] = token.End;
                endTokenAt[depth] = tokenAt[depth + 1] + 1;
                break;
        }
    }
}
