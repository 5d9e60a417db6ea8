/*
 * Feeds (milliseconds, bytes done) samples to TTransferRate and checks speed and whole seconds
 * left at a given moment for 1,000,000 bytes. Speed counts bytes over at most the last three
 * seconds. In "steady", 100000 bytes over 1 s give 100000 B/s and 900000 / 100000 = 9 seconds.
 */
#include <QTest>

#include "net/TransferRate.h"

using TSamples = QList<QPair<qint64, qint64>>;

class TestTransferRate : public QObject {
    Q_OBJECT

private slots:
    // Samples as (ms, bytes done), then speed and time left at a moment, for 1,000,000 bytes.
    void speedAndTimeLeft_data() {
        QTest::addColumn<TSamples>("samples");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("secondsLeft");
        QTest::newRow("nothing yet") << TSamples{} << qint64(0) << 0.0 << qint64(-1);
        QTest::newRow("one sample") << TSamples{{0, 1000}} << qint64(500) << 0.0 << qint64(-1);
        QTest::newRow("steady") << TSamples{{0, 0}, {1000, 100000}} << qint64(1000) << 100000.0
                                << qint64(9);
        // 700000 bytes left at 300000 B/s is 2.33 seconds, rounded up to 3.
        QTest::newRow("rest rounded up")
            << TSamples{{0, 0}, {1000, 300000}} << qint64(1000) << 300000.0 << qint64(3);
        // Only the last three seconds count: a fast start does not flatter a slow end.
        QTest::newRow("window") << TSamples{{0, 0}, {1000, 500000}, {4000, 530000}, {7000, 560000}}
                                << qint64(7000) << 10000.0 << qint64(44);
        // While nothing arrives the speed falls, down to nothing.
        QTest::newRow("stalling") << TSamples{{0, 0}, {1000, 100000}} << qint64(2000) << 50000.0
                                  << qint64(18);
        // By 5000 ms the window from 2000 to 5000 holds no new bytes, so speed is 0 and time left
        // is -1.
        QTest::newRow("stalled") << TSamples{{0, 0}, {1000, 100000}} << qint64(5000) << 0.0
                                 << qint64(-1);
        // Bytes done falling from 400000 to 1000 resets the rate to 0.
        QTest::newRow("started over")
            << TSamples{{0, 0}, {1000, 400000}, {1100, 1000}} << qint64(1100) << 0.0 << qint64(-1);
        QTest::newRow("done") << TSamples{{0, 0}, {1000, 1000000}} << qint64(1000) << 1000000.0
                              << qint64(0);
    }
    void speedAndTimeLeft() {
        QFETCH(TSamples, samples);
        QFETCH(qint64, nowMs);
        QFETCH(double, speed);
        QFETCH(qint64, secondsLeft);
        TTransferRate rate;
        for (const auto& [ms, done] : samples) {
            rate.Add(ms, done);
        }
        QCOMPARE(rate.BytesPerSecond(nowMs), speed);
        QCOMPARE(rate.SecondsLeft(nowMs, 1000000), secondsLeft);
        // Nothing to download always gives -1.
        QCOMPARE(rate.SecondsLeft(nowMs, 0), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TestTransferRate)
#include "tst_TransferRate.moc"
