/*
 * Tests how the about box's content and logo layout are built. TKrAboutInfo::Compose turns a
 * const.dat settings text, and optionally a language file, into the about box's lines, caption and
 * links, and TKrLogoLayout::Fit sizes the window around a logo picture. Each case builds its own
 * TTestFramework from a settings text, so no state passes between cases.
 */
#include <QTest>

#include "TestFramework.h"
#include "framework/KrAboutInfo.h"
#include "framework/KrSettings.h"

namespace {

// The base settings text. The lines test inserts an extra line after the section header, and the
// links test appends an about.showlink line at the end.
const QString kConst = QStringLiteral(
    "[setting]\nApp.Name=Halvex\nApp.Ver=1.2.3.4\nApp.Copyright=(C) 2026 Us\n"
    "URL.support=http://example.test/support\nURL.eula=http://example.test/eula\n"
    "URL.Redirect=http://example.test/go\n");

}  // namespace

// Two data-driven cases and one looped case, each checking plain result fields and no widgets.
class TestAboutInfo : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void links();
    void logoLayout_data();
    void logoLayout();
};

void TestAboutInfo::lines_data() {
    QTest::addColumn<QString>("language");   // the language file to load, empty for none
    QTest::addColumn<QString>("copyright");  // extra const.dat line
    QTest::addColumn<QStringList>("expected");
    const QStringList english{"Halvex", "Version 1.2.3.4", "(C) 2026 Us"};
    QTest::newRow("English") << ""
                             << "" << english;
    // A language file with a translator and a translated version line adds a fourth line built
    // from the language name and the translator.
    QTest::newRow("translated")
        << "[Info]\nTranslator=Anna Weber\n[LibRes]\nTfrmKrAboutForm.CopyRightLine2=Version {1}\n"
        << ""
        << QStringList{"Halvex", "Version 1.2.3.4", "(C) 2026 Us",
                       "German translation by Anna Weber"};
    // With no Translator key, the fourth line still appears and ends in "by " with nothing after
    // it.
    QTest::newRow("translated, no translator named")
        << "[Info]\nLanguage=German\n"
        << ""
        << QStringList{"Halvex", "Version 1.2.3.4", "(C) 2026 Us", "German translation by "};
    QTest::newRow("copyright empty") << ""
                                     << "App.Copyright=\n"
                                     << QStringList{"Halvex", "Version 1.2.3.4", ""};
}

void TestAboutInfo::lines() {
    QFETCH(QString, language);
    QFETCH(QString, copyright);
    QFETCH(QStringList, expected);
    // The first of two equal keys wins, so the extra line goes in front.
    TTestFramework framework(QString(kConst).replace("[setting]\n", "[setting]\n" + copyright));
    if (!language.isEmpty()) {
        // The file goes into the sandbox's program/lang folder and is then selected by its base
        // name, German.
        framework.Sandbox.WriteFile("program/lang/German.lan", language);
        framework.Engine.SetLanguage("German");
    }
    const TKrAboutInfo info = TKrAboutInfo::Compose(framework.Engine);
    QCOMPARE(info.Lines, expected);
    QCOMPARE(info.Caption, QStringLiteral("About Halvex"));
}

void TestAboutInfo::links() {
    // Runs once with about.showlink=1 and once with about.showlink=0, each time in a fresh
    // framework.
    for (const bool showLink : {true, false}) {
        TTestFramework framework(kConst + QStringLiteral("about.showlink=%1\n").arg(int(showLink)));
        const TKrAboutInfo info = TKrAboutInfo::Compose(framework.Engine);
        // The support link is present in both runs and carries its page as an ACTION query on the
        // configured address.
        QVERIFY(info.SupportURL.startsWith("http://example.test/support?ACTION=support&"));
        QCOMPARE(info.SupportCaption, QStringLiteral("Support"));
        QCOMPARE(info.ShowLinks, showLink);
        if (showLink) {
            QVERIFY(info.EulaURL.startsWith("http://example.test/eula?ACTION=eula&"));
            // No address of its own: the redirect page, told which page was meant.
            QVERIFY(info.PrivacyURL.startsWith("http://example.test/go?ACTION=privary&"));
        } else {
            // With links off, the EULA and privacy addresses are both empty, but the support
            // address remains.
            QVERIFY(info.EulaURL.isEmpty() && info.PrivacyURL.isEmpty());
        }
    }
}

// Fit is called with a 373x293 client, the value 65 and the picture. The client height is 293 - 65
// = 228 plus the picture's height, and the width becomes the picture's width. For example, 400x90
// gives 400x(228 + 90) = 400x318 with a 90-high panel, and no picture gives 373x228 with the panel
// hidden.
void TestAboutInfo::logoLayout_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<bool>("panelVisible");
    QTest::newRow("no picture") << QSize() << QSize(373, 228) << 0 << false;
    QTest::newRow("taller picture") << QSize(400, 90) << QSize(400, 318) << 90 << true;
    QTest::newRow("shorter picture") << QSize(300, 40) << QSize(300, 268) << 40 << true;
}

void TestAboutInfo::logoLayout() {
    QFETCH(QSize, picture);
    QFETCH(QSize, client);
    QFETCH(int, panelHeight);
    QFETCH(bool, panelVisible);
    const TKrLogoLayout layout = TKrLogoLayout::Fit(QSize(373, 293), 65, picture);
    QCOMPARE(layout.ClientSize, client);
    QCOMPARE(layout.PanelHeight, panelHeight);
    QCOMPARE(layout.PanelVisible, panelVisible);
}

QTEST_GUILESS_MAIN(TestAboutInfo)
#include "tst_AboutInfo.moc"
