/*
 * Proposes an artist and a title from a video's name. The name is split at the first dash that has
 * whitespace on both sides. Trailing bracketed notes that describe the video rather than the song
 * are then stripped from the title.
 */
#include "pipeline/TitleProposal.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace {

// Notes, in brackets or parentheses at the end of a title, that describe the video, not the song.
bool IsNoise(const QString& strNote) {
    static const QString kNoise[] = {QStringLiteral("official video"),
                                     QStringLiteral("official music video"),
                                     QStringLiteral("official audio"),
                                     QStringLiteral("lyrics"),
                                     QStringLiteral("lyric video"),
                                     QStringLiteral("audio"),
                                     QStringLiteral("hd"),
                                     QStringLiteral("4k"),
                                     QStringLiteral("visualizer"),
                                     QStringLiteral("official lyric video"),
                                     QStringLiteral("official visualizer"),
                                     QStringLiteral("official hd video"),
                                     QStringLiteral("music video"),
                                     QStringLiteral("hq")};
    // Spaces are collapsed and case is lowered before the lookup, so " Official  Video " matches
    // "official video".
    const QString strKey = strNote.simplified().toLower();
    return std::find(std::begin(kNoise), std::end(kNoise), strKey) != std::end(kNoise);
}

}  // namespace

QString TTitleProposal::WithoutNoise(const QString& strTitle) {
    // Matches one final parenthesised or bracketed note that has no brackets inside, together with
    // the whitespace around it.
    static const QRegularExpression kLastNote(
        QStringLiteral("\\s*(?:\\(([^()\\[\\]]*)\\)|\\[([^()\\[\\]]*)\\])\\s*$"));
    QString strResult = strTitle.trimmed();
    for (;;) {
        const QRegularExpressionMatch match = kLastNote.match(strResult);
        // A match at index 0 means the whole remaining title is a single note.
        if (!match.hasMatch() || match.capturedStart() == 0) {
            break;  // a title that is nothing but a note keeps it
        }
        // Group 1 holds the text of a parenthesised note and group 2 that of a bracketed one.
        // Empty parentheses fall through to group 2, which is empty too; an empty note is not
        // noise, so stripping stops there.
        const QString strNote = match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2);
        if (!IsNoise(strNote)) {
            break;
        }
        // For "Song (Official Video) [HD]", "[HD]" goes first, then "(Official Video)", which
        // leaves "Song".
        strResult.truncate(match.capturedStart());
    }
    return strResult;
}

TTitleProposal TTitleProposal::Of(const QString& strName, const QString& strArtist) {
    // Requiring whitespace around the dash keeps names such as "Jay-Z" whole; only the first such
    // dash splits the name.
    static const QRegularExpression kDash(QStringLiteral("\\s+[-\u2013\u2014]\\s+"));
    TTitleProposal proposal;
    const QRegularExpressionMatch match = kDash.match(strName);
    if (match.hasMatch()) {
        const QString strBefore = strName.left(match.capturedStart()).trimmed();
        const QString strAfter = WithoutNoise(strName.mid(match.capturedEnd()));
        // When the dash leaves either side empty, the given artist and the whole name are used
        // instead.
        if (!strBefore.isEmpty() && !strAfter.isEmpty()) {
            proposal.Artist = strBefore;
            proposal.Title = strAfter;
            return proposal;
        }
    }
    proposal.Artist = strArtist.trimmed();
    proposal.Title = WithoutNoise(strName);
    if (proposal.Title.isEmpty()) {
        // WithoutNoise returns empty only for a name that is all whitespace, and such a name is
        // then kept as it is.
        proposal.Title = strName;
    }
    return proposal;
}
