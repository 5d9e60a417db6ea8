// The program in German, as a user gets there: the language chosen from the menus the window
// offers, applied at once to every window, dialog, page and the toolkit's own dialogs, with no
// English text left on the way. Song titles, names and addresses come from the service and stay
// as they are; everything else must not be a text of the English table that German says
// otherwise, nor one of the English table that German lacks.
#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

#include "BrowsingRig.h"
#include "GuiTestBase.h"
#include "SampleServiceProcess.h"
#include "WebTestUtils.h"
#include "framework/KrMultiLang.h"
#include "framework/KrSettings.h"
#include "search/CenterView.h"
#include "search/UrlInfo.h"
#include "ui/KrAboutForm.h"
#include "ui/KrMessageDlg.h"
#include "ui/KrUpdateForm.h"
#include "ui/WebHtmlView.h"
#include "ui/WebMovieHost.h"
#include "ui/frmCenterView.h"
#include "ui/frmDownloadListForm.h"
#include "ui/frmMenu.h"
#include "ui/frmPlayerFrame.h"
#include "ui/frmPrepareDownload.h"
#include "ui/frmSettings.h"

namespace {

// Timeout in milliseconds shared by every wait below: for a modal dialog to appear, for page
// elements, for page titles and for the menu strip's bridge to listen.
const int kWaitMs = 30000;

// The sections of a language table.
QStringList Sections(const QString& strText) {
    // Collects section names in file order, duplicates kept; a name repeated in the table is
    // scanned twice, which only appends the same patterns again.
    QStringList sections;
    // MultilineOption lets ^ and $ match at each line, so only a line that holds nothing but
    // "[name]" and trailing blanks counts; "[Main]\nA=b\n[Info]" gives Main and Info.
    static const QRegularExpression kSection(QStringLiteral(R"(^\[([^\]]+)\]\s*$)"),
                                             QRegularExpression::MultilineOption);
    for (auto match = kSection.globalMatch(strText); match.hasNext();) {
        sections.append(match.next().captured(1));
    }
    return sections;
}

// A text as shown: without the mnemonic's "&", the program's name in, line breaks as spaces.
QString Shown(QString strText) {
    // A doubled "&&" is a literal ampersand, so it is parked as \x01 before single mnemonic signs
    // are removed and restored afterwards: "Save && &Quit" becomes "Save & Quit".
    strText.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    strText.remove(u'&');
    strText.replace(u'\x01', u'&');
    strText.replace(QStringLiteral("{AppName}"), QStringLiteral("Halvex"), Qt::CaseInsensitive);
    // simplified() trims the ends and turns each run of whitespace, line breaks included, into one
    // space, so wrapped labels compare equal to their one-line table values.
    return strText.simplified();
}

// Every visible text of a window: captions, labels, entries, tooltips, list items and headers.
QStringList WidgetTexts(QWidget* window) {
    // Empty captions and tooltips are appended as they are; VerifyGerman skips empty texts.
    QStringList texts{window->windowTitle()};
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // The window itself is put first so its own tooltip is read too, and the visibility test below
    // always lets it through.
    widgets.prepend(window);
    for (QWidget* widget : std::as_const(widgets)) {
        // isVisibleTo asks whether the widget would show once the window shows, so a window that
        // has not been shown yet is still read; widgets on hidden tab pages or collapsed panels
        // are not.
        if (!widget->isVisibleTo(window) && widget != window) {
            continue;
        }
        texts.append(widget->toolTip());
        // Each widget adds texts of one kind only, chosen by the first class it matches; a combo
        // box adds all its items, not just the selected one.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts.append(label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts.append(button->text());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            texts.append(edit->placeholderText());
            texts.append(edit->text());
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                texts.append(combo->itemText(i));
            }
        } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                texts.append(tabs->tabText(i));
            }
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            // For a tree, only the header captions are read, one per column.
            for (int i = 0; i < tree->columnCount(); ++i) {
                texts.append(tree->headerItem()->text(i));
            }
        }
    }
    return texts;
}

// Collects a menu's title and every action's text, descending into submenus; the check against the
// menu itself only stops a menu listing itself directly. Separators add empty texts.
QStringList MenuTexts(QMenu* menu) {
    QStringList texts{menu->title()};
    for (QAction* action : menu->actions()) {
        texts.append(action->text());
        if (action->menu() != nullptr && action->menu() != menu) {
            texts += MenuTexts(action->menu());
        }
    }
    return texts;
}

// The texts of a page's document: its text nodes and its tooltips.
const QString kPageTexts = QStringLiteral(
    "(function () {"
    "  var out = [], walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
    "  while (walk.nextNode()) {"
    "    var t = walk.currentNode.textContent.trim(); if (t) { out.push(t); }"
    "  }"
    "  document.querySelectorAll('[title]').forEach(function (e) { out.push(e.title); });"
    "  return out;"
    "})()");

}  // namespace

// QtTest runs the private slots in the order declared: the first switches the program to German
// and every later slot relies on that, while the last goes back to English and ends in German
// again.
class TestGerman : public TGuiTestBase {
    Q_OBJECT
private slots:
    void initTestCase();
    void languageMenuSwitchesAtOnce();
    void windowsSpeakGerman();
    void dialogsSpeakGerman();
    void toolkitDialogsSpeakGerman();
    void pagesSpeakGerman();
    void optionsChooseTheLanguage();

protected:
    // Starts the sample service and removes any const.dat beside the program, so the one taken
    // from the sample service and written into the sandbox is the only one present.
    void PrepareSandbox() override {
        FService = std::make_unique<TSampleServiceProcess>();
        QFile::remove(ProgramFolder() + QStringLiteral("const.dat"));
        Sandbox().WriteFile(QStringLiteral("program/const.dat"), FService->ConstDat());
    }

private:
    // The English texts a German window must not show, as patterns ({1} matches anything).
    void LoadEnglishOnly();
    // Fails with the texts that are English.
    void VerifyGerman(const QString& strWhere, const QStringList& texts) const;
    // Runs the script in the page's document and returns the strings it yields: trimmed non-empty
    // text nodes followed by all title attributes.
    QStringList PageTexts(QWebEnginePage* page) const;
    TfrmCenterView* Center() const { return Find<TfrmCenterView>(QStringLiteral("frmCenterView")); }
    QMenu* Languages() const { return Find<QMenu>(QStringLiteral("mniLanguages")); }
    // Returns nullptr when no item of the language menu carries that language name as its data.
    QAction* LanguageItem(const QString& strName) const;

    std::unique_ptr<TSampleServiceProcess> FService;
    // Anchored patterns, filled once in initTestCase and only read afterwards.
    QList<QRegularExpression> FEnglishOnly;
};

void TestGerman::initTestCase() {
    TGuiTestBase::initTestCase();
    LoadEnglishOnly();
    // Guards against a table that fails to load or parse: with no patterns every VerifyGerman
    // would pass without checking anything.
    QVERIFY(FEnglishOnly.size() > 100);
}

// English comes from the source tree and German from the program folder, so the program's
// installed translation is the one compared. If German fails to load, QVERIFY returns from here
// with no patterns, and the size check in initTestCase fails as well.
void TestGerman::LoadEnglishOnly() {
    const QString strEnglish = QString::fromUtf8(
        ReadAll(QStringLiteral(HALVEX_SOURCE_DIR "/src/framework/lang/English.lan")));
    TKrMultiLangLan english;
    english.LoadFromString(strEnglish);
    TKrMultiLangLan german;
    QVERIFY(german.LoadFromFile(ProgramFolder() + QStringLiteral("lang/German.lan")));
    // Section names are taken from the raw English text, so a section present only in the German
    // file is never looked at.
    for (const QString& strSection : Sections(strEnglish)) {
        // The command line's texts and the file names of templates never show in a window.
        if (strSection == u"Info") {
            continue;
        }
        TNameValueList texts;
        english.GetSectionStrings(strSection, texts);
        for (qsizetype i = 0; i < texts.Count(); ++i) {
            const QString strName = texts.Name(i);
            // Keys with these prefixes are skipped in every section, not just in Info.
            if (strName.startsWith(QLatin1String("Cli.")) ||
                strName.startsWith(QLatin1String("Tpl."))) {
                continue;
            }
            // Values are compared in their shown form, so a German value that differs only by its
            // mnemonic or line breaks counts as identical.
            const QString strValue = Shown(texts.ValueFromIndex(i));
            // A value of placeholders and signs ("{1}%") says nothing in any language.
            static const QRegularExpression kWord(QStringLiteral("[A-Za-z]{3,}"));
            // Placeholders of a single digit are stripped before looking for a run of three
            // letters: "{1}%" leaves "%" and is skipped, while "{1} of {2} done" leaves " of
            // done" and is kept.
            if (!QString(strValue)
                     .remove(QRegularExpression(QStringLiteral(R"(\{\d\})")))
                     .contains(kWord)) {
                continue;
            }
            QString strGerman;
            // bTranslated tells whether German has the key at all; an untranslated English value
            // always becomes a pattern.
            const bool bTranslated = german.GetProp(strSection, QString(), strName, strGerman);
            // A word both languages write alike ("OK", "Album") is no English left over.
            if (strValue.isEmpty() || (bTranslated && Shown(strGerman) == strValue)) {
                continue;
            }
            // Escaping turns "{1}" into "\{1\}", which the next step replaces by ".*"; "Found {1}
            // songs" becomes ^Found .* songs$ and matches "Found 12 songs".
            QString strPattern = QRegularExpression::escape(strValue);
            strPattern.replace(QRegularExpression(QStringLiteral(R"(\\\{\d\\\})")),
                               QStringLiteral(".*"));
            strPattern.replace(QStringLiteral("%d"), QStringLiteral(".*"));
            // Anchoring makes the whole shown text match, so an English word inside a longer
            // German sentence is not reported.
            FEnglishOnly.append(QRegularExpression(u'^' + strPattern + u'$'));
        }
    }
}

// Each text is normalized with Shown, empty ones skipped, and one matching pattern is enough to
// record it once. All offending texts are reported together with strWhere. A failure returns only
// from this helper, so the calling slot goes on checking further windows.
void TestGerman::VerifyGerman(const QString& strWhere, const QStringList& texts) const {
    QStringList english;
    for (const QString& strText : texts) {
        const QString strShown = Shown(strText);
        for (const QRegularExpression& pattern : FEnglishOnly) {
            if (!strShown.isEmpty() && pattern.match(strShown).hasMatch()) {
                english.append(strShown);
                break;
            }
        }
    }
    QVERIFY2(english.isEmpty(), qPrintable(strWhere + QStringLiteral(": ") + english.join(" | ")));
}

QStringList TestGerman::PageTexts(QWebEnginePage* page) const {
    return EvalInDocument(page, kPageTexts).toStringList();
}

QAction* TestGerman::LanguageItem(const QString& strName) const {
    for (QAction* item : Languages()->actions()) {
        // Items are matched by their data, the language's file name, because their captions are
        // each language's own name.
        if (item->data().toString() == strName) {
            return item;
        }
    }
    return nullptr;
}

void TestGerman::languageMenuSwitchesAtOnce() {
    // The menu is within reach: under the window's own extension button and in the tray menu.
    for (const char* strMenu : {"pmExt", "pmTray", "pmSystem"}) {
        QVERIFY2(Find<QMenu>(QLatin1String(strMenu))
                     ->actions()
                     .contains(Main()->Action(QStringLiteral("actLanguage"))),
                 strMenu);
    }
    QAction* english = LanguageItem(QStringLiteral("English"));
    QAction* german = LanguageItem(QStringLiteral("German"));
    QVERIFY(english != nullptr && german != nullptr);
    // Each language in its own words.
    QCOMPARE(german->text(), QStringLiteral("Deutsch"));
    // The run starts in English, with English checked and German not.
    QVERIFY(english->isChecked() && !german->isChecked());
    QCOMPARE(Find<QLabel>(QStringLiteral("lblStatus"))->text(), QStringLiteral("Ready"));

    // trigger() acts at once: the check marks, the stored setting and the visible texts are tested
    // straight after, without waiting.
    german->trigger();
    QVERIFY(german->isChecked() && !english->isChecked());
    QCOMPARE(GlobalSettings()->GetSettingString(QStringLiteral("Language")),
             QStringLiteral("German"));
    QCOMPARE(Find<QLabel>(QStringLiteral("lblStatus"))->text(), QStringLiteral("Bereit"));
    QCOMPARE(Find<QLineEdit>(QStringLiteral("edtQuickKeyword"))->text(),
             QStringLiteral("Schnellsuche"));
    // The open welcome page follows without a reload.
    TWebHtmlView* results = Center()->View(TCenterView::KResultPage);
    // The welcome element must exist first; the heading is then polled because the page updates
    // asynchronously rather than by a reload.
    QVERIFY(WaitForElement(results, QStringLiteral("main.welcome")));
    QTRY_COMPARE_WITH_TIMEOUT(
        EvalInDocument(results->page(), QStringLiteral("document.querySelector('h1').textContent")),
        QVariant(QStringLiteral("Willkommen bei Halvex")), kWaitMs);
}

void TestGerman::windowsSpeakGerman() {
    VerifyGerman(QStringLiteral("main window"), WidgetTexts(Main()));
    for (const char* strMenu : {"pmExt", "pmTray", "pmSystem"}) {
        VerifyGerman(QLatin1String(strMenu), MenuTexts(Find<QMenu>(QLatin1String(strMenu))));
    }
    // findChildren is recursive, so a submenu is checked on its own as well as inside its parent's
    // MenuTexts.
    for (QMenu* menu : Main()->menuBar()->findChildren<QMenu*>()) {
        VerifyGerman(menu->objectName(), MenuTexts(menu));
    }
    // The download list is checked once it is exposed and hidden again afterwards, so later slots
    // start with it closed.
    Main()->ShowDownloadList(true);
    TfrmDownloadListForm* list = Main()->DownloadListWindow();
    QVERIFY(QTest::qWaitForWindowExposed(list));
    VerifyGerman(QStringLiteral("download list"), WidgetTexts(list));
    Main()->ShowDownloadList(false);
}

void TestGerman::dialogsSpeakGerman() {
    TfrmSettings options(*Main()->Downloader(), Main());
    auto* pages = options.findChild<QTabWidget*>(QStringLiteral("pcSettings"));
    options.show();
    // Making each tab current puts its page's widgets into the visible set that WidgetTexts reads.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        VerifyGerman(QStringLiteral("options, page ") + QString::number(i), WidgetTexts(&options));
    }
    options.close();

    TfrmKrAboutForm about(Main());
    about.show();
    VerifyGerman(QStringLiteral("about"), WidgetTexts(&about));
    about.close();

    TfrmKrUpdateForm update(Main());
    // The update form is never shown; isVisibleTo still yields its children that are not
    // explicitly hidden.
    VerifyGerman(QStringLiteral("update"), WidgetTexts(&update));

    TfrmPrepareDownload prepare(Main());
    // The song gives the dialog content to display; its title comes from the service and matches
    // no table text.
    TUrlInfo song;
    song.Id = QStringLiteral("abc");
    song.Title = QStringLiteral("Paper Hearts");
    prepare.SetInfo(song);
    prepare.show();
    VerifyGerman(QStringLiteral("download options"), WidgetTexts(&prepare));
    // Showing the tag editor brings more widgets into view, which are checked in a second pass.
    prepare.ShowTagEdit(true);
    VerifyGerman(QStringLiteral("download options with tags"), WidgetTexts(&prepare));
    prepare.close();

    // A message box: its buttons and its text.
    QStringList shown;
    // ShowMessageEx blocks in the box's own event loop, so this zero-delay timer fires inside it:
    // it waits for the active modal widget, reads its texts and closes it with Escape. If none
    // appears within kWaitMs, shown stays empty and the check after the call fails.
    QTimer::singleShot(0, this, [&shown] {
        QWidget* modal = nullptr;
        QTest::qWaitFor([&modal] { return (modal = QApplication::activeModalWidget()) != nullptr; },
                        kWaitMs);
        if (modal != nullptr) {
            shown = WidgetTexts(modal);
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    Main()->Engine()->ShowMessageEx(QStringLiteral("MsgBox.RemoveAll"), {}, 0, KrDlg::KConfirmation,
                                    KrDlg::KYes | KrDlg::KNo | KrDlg::KCancel);
    QVERIFY(!shown.isEmpty());
    VerifyGerman(QStringLiteral("message box"), shown);
}

void TestGerman::toolkitDialogsSpeakGerman() {
    // The file and folder choosers are the toolkit's own: its translations are in use.
    QFileDialog chooser(Main());
    // Only the non-native chooser is made of Qt widgets that WidgetTexts can read.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.show();
    const QStringList texts = WidgetTexts(&chooser);
    for (const char* strEnglish : {"Look in:", "Cancel", "Choose", "File name:", "Directory:"}) {
        QVERIFY2(!texts.contains(QLatin1String(strEnglish)), strEnglish);
    }
    // Finding the German "Cancel" proves the toolkit's translation is loaded, not just that its
    // English texts are missing.
    QVERIFY2(texts.contains(QStringLiteral("Abbrechen")), qPrintable(texts.join(" | ")));
    chooser.close();
}

void TestGerman::pagesSpeakGerman() {
    TWebHtmlView* results = Center()->View(TCenterView::KResultPage);
    QVERIFY(WaitForElement(results, QStringLiteral("main.welcome")));
    VerifyGerman(QStringLiteral("welcome page"), PageTexts(results->page()));

    TWebMovieHost* player = Find<TfrmPlayerFrame>(QStringLiteral("frmPlayerFrame"))->MovieHost();
    // Polls until the player document has its title element before reading it.
    QTRY_VERIFY_WITH_TIMEOUT(
        EvalInDocument(player->page(), QStringLiteral("!!document.getElementById('title')"))
            .toBool(),
        kWaitMs);
    VerifyGerman(QStringLiteral("player"), PageTexts(player->page()));
    TWebMovieHost* menu = Find<TfrmMenu>(QStringLiteral("frmMenu"))->MovieHost();
    // The menu strip is read only once its bridge listens; a null host makes the poll fail after
    // kWaitMs.
    QTRY_VERIFY_WITH_TIMEOUT(menu && menu->Bridge()->Listening(), kWaitMs);
    VerifyGerman(QStringLiteral("menu strip"), PageTexts(menu->page()));

    auto* quick = Find<QLineEdit>(QStringLiteral("edtQuickKeyword"));
    quick->setText(QStringLiteral("paper hearts"));
    // Return starts the quick search; the first result element marks a filled result page.
    QTest::keyClick(quick, Qt::Key_Return);
    QVERIFY(WaitForElement(results, QStringLiteral("#song-0")));
    VerifyGerman(QStringLiteral("result page"), PageTexts(results->page()));

    quick->setText(QStringLiteral("no such song anywhere"));
    QTest::keyClick(quick, Qt::Key_Return);
    // The search finds nothing, so it waits for the empty notice to lose its hidden class.
    QVERIFY(WaitForElement(results, QStringLiteral("#empty:not(.hidden)")));
    VerifyGerman(QStringLiteral("empty result page"), PageTexts(results->page()));

    QVERIFY(TriggerAction(QStringLiteral("actHotSongs")));
    TWebHtmlView* home = Center()->View(TCenterView::KHomePage);
    QVERIFY(WaitForElement(home, QStringLiteral("#song-1")));
    VerifyGerman(QStringLiteral("hot songs"), PageTexts(home->page()));

    QVERIFY(TriggerAction(QStringLiteral("actCategory")));
    TWebHtmlView* categories = Center()->View(TCenterView::KCategoryPage);
    QVERIFY(WaitForElement(categories, QStringLiteral("a.tile")));
    VerifyGerman(QStringLiteral("categories"), PageTexts(categories->page()));
    // Opening the first category tile leads to its keyword list, which is checked as a separate
    // page.
    QVERIFY(ClickElement(categories, QStringLiteral("a.tile")));
    QVERIFY(WaitForElement(categories, QStringLiteral("ol.keywords a")));
    VerifyGerman(QStringLiteral("keyword list"), PageTexts(categories->page()));
}

void TestGerman::optionsChooseTheLanguage() {
    // Back to English from the Options, and the window follows at once.
    const auto choose = [this](const QString& strLanguage) {
        TfrmSettings options(*Main()->Downloader(), Main());
        auto* languages = options.findChild<QComboBox*>(QStringLiteral("cbLanguage"));
        QVERIFY(languages != nullptr);
        QCOMPARE(languages->count(), 2);
        languages->setCurrentIndex(languages->findData(strLanguage));
        QTest::mouseClick(options.findChild<QAbstractButton*>(QStringLiteral("btnOk")),
                          Qt::LeftButton);
    };
    choose(QStringLiteral("English"));
    QCOMPARE(Find<QLabel>(QStringLiteral("lblStatus"))->text(), QStringLiteral("Ready"));
    QVERIFY(LanguageItem(QStringLiteral("English"))->isChecked());
    // The action text is compared raw, mnemonic sign included, so the English menu caption is
    // fully restored.
    QCOMPARE(Main()->Action(QStringLiteral("actOption"))->text(), QStringLiteral("&Options..."));
    // The slot ends with German chosen again.
    choose(QStringLiteral("German"));
    QCOMPARE(Find<QLabel>(QStringLiteral("lblStatus"))->text(), QStringLiteral("Bereit"));
    QVERIFY(LanguageItem(QStringLiteral("German"))->isChecked());
}

HALVEX_GUI_TEST_MAIN(TestGerman)
#include "tst_German.moc"
