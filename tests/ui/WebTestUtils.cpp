/*
 * Turns the web engine's asynchronous script calls into waits a test can use. Each call starts the
 * script, then runs the event loop in 10 ms steps until the callback has set the shared result or
 * the time is up. The page's own world sees the page's functions; the application world sees only
 * the document. ClickElement finds the element's centre through the application world and then
 * sends real mouse events to the view's input widget.
 */
#include "WebTestUtils.h"

#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>
#include <memory>

namespace {

QVariant EvalInWorld(QWebEnginePage* page, const QString& strScript, quint32 iWorld,
                     int iTimeoutMs) {
    // The answer may arrive after the wait gave up; it then lands in a result nobody reads.
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(strScript, iWorld, [result](const QVariant& value) {
        result->first = true;
        result->second = value;
    });
    QElapsedTimer timer;
    timer.start();
    // qWait processes events, which is how the callback gets delivered; on time-out the still
    // invalid value is returned.
    while (!result->first && timer.elapsed() < iTimeoutMs) {
        QTest::qWait(10);
    }
    return result->second;
}

}  // namespace

QVariant EvalInPage(QWebEnginePage* page, const QString& strScript, int iTimeoutMs) {
    return EvalInWorld(page, strScript, QWebEngineScript::MainWorld, iTimeoutMs);
}

QVariant EvalInDocument(QWebEnginePage* page, const QString& strScript) {
    return EvalInWorld(page, strScript, QWebEngineScript::ApplicationWorld, 20000);
}

bool ClickElement(QWebEngineView* view, const QString& strSelector) {
    // Scrolling first keeps the centre inside the viewport: a box at left 100, width 40, top 10
    // and height 20 gives [120, 20]. A missing element yields null, which becomes an empty list.
    const QVariantList centre =
        EvalInDocument(view->page(),
                       QStringLiteral("(function () { var e = document.querySelector('%1');"
                                      " if (!e) { return null; }"
                                      " e.scrollIntoView({block: 'center', inline: 'center'});"
                                      " var r = e.getBoundingClientRect();"
                                      " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                           .arg(strSelector))
            .toList();
    QWidget* target = view->focusProxy();
    if (centre.size() != 2 || target == nullptr) {
        return false;
    }
    const QPoint point(qRound(centre[0].toDouble()), qRound(centre[1].toDouble()));
    // The move comes first, so the page sees the pointer arrive before the press.
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    return true;
}
