#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QtTest>

#include "SearchFixture.h"
#include "ThreadCpuClock.h"
#include "framework/KrSettings.h"
#include "framework/ServiceProfile.h"
#include "net/NetSettingKeys.h"
#include "net/PatternMatcher.h"
#include "search/CategoryPages.h"
#include "search/ResultParser.h"

namespace {

constexpr qsizetype KHostileSize = 1024 * 1024;
// Linear work on a mebibyte takes milliseconds; a pattern that rescans the rest of the page for
// each candidate takes tens of seconds. The sanitizers slow every search several times over, so
// their builds get a wider margin; the fault it catches is still two orders of magnitude beyond.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 KBudgetMs = 4000;
#else
constexpr qint64 KBudgetMs = 1000;
#endif

QString ShippedFile(const QString& strRelative) {
    QFile file(QStringLiteral(HALVEX_SOURCE_DIR "/") + strRelative);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The building blocks of real answers: every line, tag and comma-separated member of the service
// pages and JSON answers the tests hold. Repeated without the rest of the page, each becomes an
// answer whose closing markers never come (page links with no items after them, entries that never
// end, a field that never closes).
QStringList AnswerPieces() {
    QSet<QString> pieces;
    QDirIterator it(QStringLiteral(HALVEX_SOURCE_DIR "/tests/data/search"),
                    {QStringLiteral("*.html"), QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString strPage = QString::fromUtf8(file.readAll());
        for (const QString& strLine : strPage.split(u'\n')) {
            pieces.insert(strLine.trimmed());
        }
        for (const QString& strTag : strPage.split(u'<')) {
            pieces.insert(u'<' + strTag.simplified());
        }
        // A JSON answer is one line: its members and objects are the pieces.
        for (const QString& strMember : strPage.split(u',')) {
            pieces.insert(strMember.trimmed());
        }
    }
    pieces.remove(QString());
    pieces.remove(QStringLiteral("<"));
    QStringList sorted = pieces.values();
    sorted.sort();
    return sorted;
}

QString Repeated(const QString& strPiece) {
    QString strBody;
    strBody.reserve(KHostileSize + strPiece.size());
    while (strBody.size() < KHostileSize) {
        strBody += strPiece;
    }
    return strBody;
}

// Everything the program matches against an answer of the service: results, categories and the
// resolver's two page patterns.
void ParseEverything(const QString& strAnswer) {
    TNameValueList results;
    TResultParser().ParseAnswer(strAnswer, results);
    TNameValueList categories = TCategoryPages::BuildCategoryList();
    TCategoryPages().ParseCategoryAnswer(strAnswer, categories);
    for (const QLatin1String key : {NetSettingKeys::WatchPattern, NetSettingKeys::WatchPattern2}) {
        TPatternMatcher matcher(TPatternMatcher::KFieldOptions);
        QString strGroup;
        if (matcher.SetPattern(GlobalSettings()->GetSettingString(key))) {
            matcher.FirstGroup(strAnswer, strGroup);
        }
    }
}

}  // namespace

// Answers built to make the shipped patterns work hard: each is parsed quickly and without harm.
class TestHostileAnswers : public QObject {
    Q_OBJECT
private slots:
    void shippedProfilesParseHostileAnswersQuickly_data();
    void shippedProfilesParseHostileAnswersQuickly();
};

void TestHostileAnswers::shippedProfilesParseHostileAnswersQuickly_data() {
    QTest::addColumn<QString>("profile");
    // const.dat alone is the sample service; every shipped profile is laid over it.
    QTest::newRow("const.dat") << QString();
    const QDir profiles(QStringLiteral(HALVEX_SOURCE_DIR "/data/profiles"));
    for (const QString& strFile : profiles.entryList({QStringLiteral("*.dat")}, QDir::Files)) {
        QTest::newRow(qPrintable(strFile)) << QFileInfo(strFile).completeBaseName();
    }
}

void TestHostileAnswers::shippedProfilesParseHostileAnswersQuickly() {
    QFETCH(QString, profile);
    TSearchFixture fixture(TSearchFixture::KFixtureTemplates,
                           ShippedFile(QStringLiteral("data/const.dat")));
    if (!profile.isEmpty()) {
        const QString strProfiles = fixture.ProgramFolder() + QStringLiteral("profiles/");
        QDir().mkpath(strProfiles);
        QVERIFY(QFile::copy(
            QStringLiteral(HALVEX_SOURCE_DIR "/data/profiles/") + profile + QStringLiteral(".dat"),
            strProfiles + profile + QStringLiteral(".dat")));
        TServiceProfile service;
        QVERIFY(service.Load(profile));
        QVERIFY(service.Use(QStringLiteral("https://service.example")));
    }
    const QStringList pieces = AnswerPieces();
    QVERIFY(pieces.size() > 50);
    for (const QString& strPiece : pieces) {
        const QString strAnswer = Repeated(strPiece);
        const qint64 iStart = ThreadCpuMs();
        ParseEverything(strAnswer);
        const qint64 iSpent = ThreadCpuMs() - iStart;
        QVERIFY2(
            iSpent < KBudgetMs,
            qPrintable(
                QStringLiteral("%1 ms for a mebibyte of: %2").arg(iSpent).arg(strPiece.left(120))));
    }
}

QTEST_GUILESS_MAIN(TestHostileAnswers)
#include "tst_HostileAnswers.moc"
