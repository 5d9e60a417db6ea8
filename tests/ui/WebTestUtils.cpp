#include "WebTestUtils.h"

#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QtTest>
#include <memory>

QVariant EvalInPage(QWebEnginePage* page, const QString& strScript, int iTimeoutMs) {
    // The answer may arrive after the wait gave up; it then lands in a result nobody reads.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(strScript, [result](const QVariant& value) {
        result->first = true;
        result->second = value;
    });
    QElapsedTimer timer;
    timer.start();
    while (!result->first && timer.elapsed() < iTimeoutMs) {
        QTest::qWait(10);
    }
    return result->second;
}
