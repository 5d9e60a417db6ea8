// The web engine's switches that the program adds to those a caller set: one feature list,
// every switch of the caller's kept, nothing added twice however often it is called.
#include <QtTest>

#include "ui/WebEngineFlags.h"

namespace {

// The engine reads its switches from this variable. cleanup unsets it after each row, so one row's
// value never leaks into the next.
const char kVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// The features the program disables, in the order it appends them after any the caller listed.
const QByteArray kOurs = "HardwareMediaKeyHandling,MediaSessionService";

}  // namespace

class TestWebEngineFlags : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv(kVariable); }
    void mediaSessionJoinsTheCallersSwitches_data();
    void mediaSessionJoinsTheCallersSwitches();
};

void TestWebEngineFlags::mediaSessionJoinsTheCallersSwitches_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("expected");
    // A null value stands for a variable that is not set at all, and the test only sets it for
    // non-null rows.
    QTest::newRow("nothing set") << QByteArray() << "--disable-features=" + kOurs;
    QTest::newRow("another switch")
        << QByteArray("--disable-gpu") << "--disable-gpu --disable-features=" + kOurs;
    QTest::newRow("spaces around") << QByteArray("  --disable-gpu   --log-level=3 ")
                                   << "--disable-gpu --log-level=3 --disable-features=" + kOurs;
    QTest::newRow("a list of the caller's") << QByteArray("--disable-features=Vulkan --disable-gpu")
                                            << "--disable-gpu --disable-features=Vulkan," + kOurs;
    // A feature of ours that is already listed is kept in place, and only the missing one is
    // appended. In the two-lists row, the lists merge into one at the end in first-seen order,
    // without the repeated A and without the empty item left by the trailing comma.
    QTest::newRow("one of ours there already")
        << QByteArray("--disable-features=MediaSessionService")
        << QByteArray("--disable-features=MediaSessionService,HardwareMediaKeyHandling");
    // Of two lists the engine would honour only the last.
    QTest::newRow("two lists") << QByteArray(
                                      "--disable-features=A --log-level=3 --disable-features=B,A,")
                               << "--log-level=3 --disable-features=A,B," + kOurs;
    QTest::newRow("enabled features stay")
        << QByteArray("--enable-features=OverlayScrollbar")
        << "--enable-features=OverlayScrollbar --disable-features=" + kOurs;
}

void TestWebEngineFlags::mediaSessionJoinsTheCallersSwitches() {
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    // When given is null, the variable stays unset, because cleanup removed it after the previous
    // row.
    if (!given.isNull()) {
        qputenv(kVariable, given);
    }
    WebEngineFlags::KeepMediaSessionToTheProgram();
    QCOMPARE(qgetenv(kVariable), expected);
    // A second call must leave the value unchanged, which shows that nothing is added twice.
    WebEngineFlags::KeepMediaSessionToTheProgram();
    QCOMPARE(qgetenv(kVariable), expected);
    // Append puts a later switch after the feature list, separated by one space.
    WebEngineFlags::Append("--disable-logging");
    QCOMPARE(qgetenv(kVariable), expected + " --disable-logging");
}

QTEST_GUILESS_MAIN(TestWebEngineFlags)
#include "tst_WebEngineFlags.moc"
