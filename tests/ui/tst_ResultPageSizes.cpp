// Result pages of every size in the real result view: a short one goes to the engine in memory,
// longer ones through a file, and one beyond the engine's limit for in-memory documents too. Each
// shows all its songs, and its links and marks work alike.
#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include <memory>

#include "BrowsingRig.h"
#include "LoopbackHttpServer.h"
#include "SearchFixture.h"
#include "WebTestUtils.h"
#include "search/CenterView.h"
#include "search/CurrentInfo.h"
#include "ui/WebHtmlView.h"
#include "ui/WebMovieHost.h"
#include "ui/frmCenterView.h"
#include "ui/frmPlayerFrame.h"
#include "ui/frmSearchFrame.h"

namespace {

const int kWaitMs = 120000;  // bounds only a wait for an event that never comes

QByteArray SearchAnswer(int iSongs) {
    QByteArray answer = "<html><body>\n";
    for (int i = 0; i < iSongs; ++i) {
        answer += "<div class=\"song\"><a href=\"/watch?v=s" + QByteArray::number(i) +
                  "\">Song number " + QByteArray::number(i) +
                  "</a><span class=\"len\">3:25</span></div>\n";
    }
    return answer + "</body></html>";
}

}  // namespace

class TestResultPageSizes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everySongShowsAndPlays_data();
    void everySongShowsAndPlays();

private:
    TWebHtmlView* Main() const { return FRig->Center->View(TCenterView::KResultPage); }

    std::unique_ptr<TLoopbackHttpServer> FServer;
    std::unique_ptr<TSearchFixture> FFixture;
    TCurrentInfo FInfo;
    std::unique_ptr<TBrowsingRig> FRig;
};

void TestResultPageSizes::initTestCase() {
    FServer = std::make_unique<TLoopbackHttpServer>();
    QVERIFY(FServer->IsRunning());
    FFixture = std::make_unique<TSearchFixture>(
        TSearchFixture::KShippedTemplates,
        TSearchFixture::TestData(QStringLiteral("const.dat"))
            .replace(QStringLiteral("http://127.0.0.1:9"), FServer->BaseURL()));
    FRig = std::make_unique<TBrowsingRig>(FInfo, &FFixture->Framework.LanguageData);
    FRig->show();
    QVERIFY(QTest::qWaitForWindowExposed(FRig.get()));
}

void TestResultPageSizes::cleanupTestCase() {
    FRig.reset();
    FFixture.reset();
    FServer.reset();
}

void TestResultPageSizes::everySongShowsAndPlays_data() {
    QTest::addColumn<int>("songs");
    QTest::newRow("in memory") << 20;
    QTest::newRow("through a file") << 600;
    QTest::newRow("beyond the in-memory limit") << 3500;
    // And back: a short page after a long one replaces it.
    QTest::newRow("in memory again") << 5;
}

void TestResultPageSizes::everySongShowsAndPlays() {
    QFETCH(int, songs);
    FServer->SetPage(QStringLiteral("/search"), SearchAnswer(songs));
    const QString strKeyword = QStringLiteral("size %1").arg(songs);
    QLineEdit* edit = FRig->Search->KeywordBox()->lineEdit();
    edit->setText(strKeyword);
    QTest::keyClick(edit, Qt::Key_Return);

    // The rows of this search's page, not of the one before.
    QTRY_COMPARE_WITH_TIMEOUT(
        Eval(Main(), QStringLiteral("var head = document.querySelector('.page-head .sub');"
                                    "document.readyState === 'complete' && head &&"
                                    " head.textContent.includes('%1') ?"
                                    " document.querySelectorAll('tbody tr').length : -1")
                         .arg(strKeyword)),
        QVariant(songs), kWaitMs);

    // The last song's Play link is carried out and the program marks its row.
    const QString strLast = QStringLiteral("#song-%1").arg(songs - 1);
    QVERIFY(ClickElement(Main(), strLast + QStringLiteral(" a.play")));
    QTRY_COMPARE_WITH_TIMEOUT(Eval(FRig->Player->MovieHost(),
                                   QStringLiteral("document.getElementById('title').textContent")),
                              QVariant(QStringLiteral("Song number %1").arg(songs - 1)), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        Eval(Main(), QStringLiteral("document.querySelector('%1').classList.contains('playing')")
                         .arg(strLast))
            .toBool(),
        kWaitMs);
    QCOMPARE(FInfo.PID, songs - 1);
}

HALVEX_WEB_TEST_MAIN(TestResultPageSizes)
#include "tst_ResultPageSizes.moc"
