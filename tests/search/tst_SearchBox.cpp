/*
 * Tests the keyword history that TKeywordHistory stores in the global settings as keywordCount and
 * keyword0, keyword1 and so on. It also tests TSearchFrame, which drives a TRecordingSearchBox
 * whose FText, FColor and FItems show what the frame set. History tests save keywords and read
 * them back newest first, including after the settings are re-created. Frame tests call Init,
 * Enter, Exit, KeyDown, DropDown, SaveKeyword and ItemPicked the way box events would, then check
 * the box fields.
 */
#include <QSignalSpy>
#include <QtTest>

#include "RecordingFakes.h"
#include "SearchFixture.h"
#include "framework/KrSettings.h"
#include "search/KeywordHistory.h"
#include "search/SearchFrame.h"

namespace {

// Builds "song iFrom" to "song iTo" inclusive, in ascending order.
QStringList Numbered(int iFrom, int iTo) {
    QStringList list;
    for (int i = iFrom; i <= iTo; ++i) {
        list.append(QStringLiteral("song %1").arg(i));
    }
    return list;
}

QStringList Reversed(QStringList list) {
    std::reverse(list.begin(), list.end());
    return list;
}

}  // namespace

class TestSearchBox : public QObject {
    Q_OBJECT
private slots:
    void historyRules_data();
    void historyRules();
    void historySurvivesRestart();
    void damagedCountStaysInRange();
    void hintComesAndGoes();
    void enterStartsSearch();
    void clearItem();
};

void TestSearchBox::historyRules_data() {
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("newestFirst");
    // The history holds ten entries: saving an eleventh drops "song 1", the oldest.
    QTest::newRow("ten fill the history") << Numbered(1, 10) << Reversed(Numbered(1, 10));
    QTest::newRow("eleventh drops the oldest") << Numbered(1, 11) << Reversed(Numbered(2, 11));
    // A repeat is matched case-sensitively and exactly as stored, trailing space included. It
    // neither adds an entry nor moves the existing one to the front.
    QTest::newRow("repeat neither added nor moved")
        << QStringList{"a", "b", "a"} << QStringList{"b", "a"};
    QTest::newRow("letter case makes two entries")
        << QStringList{"a", "A"} << QStringList{"A", "a"};
    QTest::newRow("empty is not kept") << QStringList{"a", ""} << QStringList{"a"};
    QTest::newRow("trailing space compares as stored")
        << QStringList{"Advanced Search:x ", "Advanced Search:x "}
        << QStringList{"Advanced Search:x "};
}

void TestSearchBox::historyRules() {
    QFETCH(QStringList, saved);
    QFETCH(QStringList, newestFirst);
    TSearchFixture fixture;
    for (const QString& strKeyword : saved) {
        // The new history replaces the old in one write, so that a kill leaves one or the other.
        TReplacementCounter writes(GlobalSettings()->UserDataPath(), QStringLiteral("setting.dat"));
        TKeywordHistory::SaveKeyword(strKeyword);
        // TReplacementCounter counts replacements of setting.dat in the user data path during one
        // save.
        QVERIFY2(writes.Count() <= 1, qPrintable(QString::number(writes.Count())));
    }
    QCOMPARE(TKeywordHistory::Keywords(), newestFirst);
}

void TestSearchBox::historySurvivesRestart() {
    TSearchFixture fixture;
    TKeywordHistory::SaveKeyword(QStringLiteral("first"));
    TKeywordHistory::SaveKeyword(QStringLiteral("second"));
    // Re-creating the global settings from the program folder reloads them, so the history must
    // come back from setting.dat. keyword0 holds the oldest entry.
    CreateGlobalSettings(fixture.ProgramFolder());
    QCOMPARE(TKeywordHistory::Keywords(), (QStringList{"second", "first"}));
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("keyword0")),
             QStringLiteral("first"));
}

void TestSearchBox::damagedCountStaysInRange() {
    TSearchFixture fixture;
    // A damaged keywordCount of 99 is capped at ten entries. A negative one yields none, and the
    // next save starts again at keyword0.
    GlobalSettings()->SetSettingInteger(QStringLiteral("keywordCount"), 99);
    QCOMPARE(TKeywordHistory::Keywords().size(), 10);
    GlobalSettings()->SetSettingInteger(QStringLiteral("keywordCount"), -3);
    QCOMPARE(TKeywordHistory::Keywords(), QStringList{});
    TKeywordHistory::SaveKeyword(QStringLiteral("x"));
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("keyword0")), QStringLiteral("x"));
}

void TestSearchBox::hintComesAndGoes() {
    TSearchFixture fixture;
    TRecordingSearchBox box;
    TSearchFrame frame(&box);
    // Init shows the hint in hint color in the empty box. Enter clears it and switches to text
    // color. Exit brings the hint back only when nothing was typed.
    frame.Init();
    QCOMPARE(box.FText, QStringLiteral("Title/Artist/Album"));
    QCOMPARE(box.FColor, TSearchFrame::KHintColor);
    frame.Enter();
    QCOMPARE(box.FText, QString());
    QCOMPARE(box.FColor, TSearchFrame::KTextColor);
    frame.Exit();
    QCOMPARE(box.FText, QStringLiteral("Title/Artist/Album"));
    frame.Enter();
    box.FText = QStringLiteral("typed");
    frame.Exit();
    QCOMPARE(box.FText, QStringLiteral("typed"));
    QCOMPARE(box.FColor, TSearchFrame::KTextColor);
}

void TestSearchBox::enterStartsSearch() {
    TSearchFixture fixture;
    TRecordingSearchBox box;
    TSearchFrame frame(&box);
    QSignalSpy spy(&frame, &TSearchFrame::OnSearch);
    box.FText = QStringLiteral("abc");
    // A key other than KEnterKey starts nothing. Enter emits OnSearch once, with the box text and
    // 1 as its arguments.
    frame.KeyDown(65);
    QCOMPARE(spy.count(), 0);
    frame.KeyDown(TSearchFrame::KEnterKey);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toString(), QStringLiteral("abc"));
    QCOMPARE(spy[0][1].toInt(), 1);
}

void TestSearchBox::clearItem() {
    TSearchFixture fixture;
    TRecordingSearchBox box;
    TSearchFrame frame(&box);
    // An empty history offers no items, not even the clear entry.
    frame.DropDown();
    QCOMPARE(box.FItems, QStringList{});  // nothing to clear, nothing offered
    frame.SaveKeyword(QStringLiteral("one"));
    frame.SaveKeyword(QStringLiteral("two"));
    frame.LoadKeywords();
    frame.DropDown();
    // A second DropDown does not append the list again: it shows two keywords newest first plus "-
    // Clear -".
    frame.DropDown();
    QCOMPARE(box.FItems, (QStringList{"two", "one", "- Clear -"}));
    // Picking an ordinary keyword leaves the items as they are.
    frame.ItemPicked(QStringLiteral("one"));
    QCOMPARE(box.FItems.size(), 3);
    box.FText = QStringLiteral("- Clear -");
    // Picking "- Clear -" empties the items, the box text and the stored history, so the next save
    // starts again at keyword0.
    frame.ItemPicked(QStringLiteral("- Clear -"));
    QCOMPARE(box.FItems, QStringList{});
    QCOMPARE(box.FText, QString());
    frame.SaveKeyword(QStringLiteral("three"));
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("keyword0")),
             QStringLiteral("three"));
    QCOMPARE(TKeywordHistory::Keywords(), QStringList{"three"});
}

QTEST_GUILESS_MAIN(TestSearchBox)
#include "tst_SearchBox.moc"
