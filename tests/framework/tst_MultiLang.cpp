/*
 * Tests the language tables: value codes decoded on lookup, fallback from a loaded translation to
 * the built-in texts, {appname} replacement, and applying texts to a tree of named QObjects
 * through properties and a collection adapter. TKrMultiLangData holds a default and a current
 * table, and the lookups checked here take the current table first and the default second. A
 * TKrMultiLang ties one window to a data object: registration applies the texts at once, each
 * later load applies them again, and destroying either side ends the link. Damaged files must
 * still load whatever readable entries they hold.
 */
#include <QTest>

#include <memory>
#include <vector>

#include "TestSupport.h"
#include "framework/KrMultiLang.h"
#include "framework/LangKeys.h"

// Stand-ins for translated windows and their controls.
class TTestControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER FCaption)
    Q_PROPERTY(QString Hint MEMBER FHint)
    Q_PROPERTY(QStringList Items MEMBER FItems)
    Q_PROPERTY(int Width MEMBER FWidth)
public:
    using QObject::QObject;
    // MEMBER properties let the translation reach these fields by property name.
    QString FCaption = QStringLiteral("design caption");
    QString FHint = QStringLiteral("design hint");
    QStringList FItems;
    // An int property with a matching entry in kTranslation, used to show that non-text properties
    // stay untouched.
    int FWidth = 0;
};

// Its class name matches the [TfrmTest] section in kTranslation, whose entries the tests expect to
// reach the window.
class TfrmTest : public TTestControl {
    Q_OBJECT
public:
    using TTestControl::TTestControl;
};

// A list view whose "Columns" collection is reached through the adapter.
class TTestListView : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Column captions have no property; they are reached only through TTestColumnsAdapter.
    QStringList ColumnCaptions{QStringLiteral("Name"), QStringLiteral("Size")};
};

class TTestColumnsAdapter : public IKrLangCollectionAdapter {
public:
    // Offers a "Columns" collection only for TTestListView and none for other objects.
    QStringList Collections(const QObject* component) const override {
        return qobject_cast<const TTestListView*>(component)
                   ? QStringList{QStringLiteral("Columns")}
                   : QStringList();
    }
    // With two columns, the entry lvDL.Columns[5] in kTranslation is out of range, and the test
    // expects no change from it.
    int ItemCount(const QObject* component, const QString&) const override {
        return int(qobject_cast<const TTestListView*>(component)->ColumnCaptions.size());
    }
    QStringList ItemProperties(const QObject*, const QString&) const override {
        return {QStringLiteral("Caption")};
    }
    // Collection and property names are ignored, since Caption is the only item property offered.
    void SetItemProperty(QObject* component, const QString&, int index, const QString&,
                         const QString& strValue) override {
        qobject_cast<TTestListView*>(component)->ColumnCaptions[index] = strValue;
    }
};

namespace {

// Entries cover {appname}, a <BR>-separated item list, a non-text Width, an objectName entry, an
// out-of-range column, a control that does not exist and a [SkinRes] section.
const QString kTranslation = QStringLiteral(
    "[Info]\nTranslator=Jo\n"
    "[AppRes]\nAppName=Klangfix\nMsgBox.NoEnterKeyword=Bitte Suchbegriff eingeben.\n"
    "[LibRes]\nTfrmKrAboutForm.Caption=Über {appname}\n"
    "[TfrmTest]\nfrmTest.Caption=Testfenster\nbtnGo.Caption=Los\nbtnGo.objectName=renamed\n"
    "cbbRate.Items=64kps<BR>128kps<BR>192kps<BR>320kps<BR>\nbtnGo.Width=99\n"
    "lvDL.Columns[1].Caption=Größe\nlvDL.Columns[5].Caption=none\nbtnMissing.Caption=x\n"
    "[SkinRes]\nOk=Gut\nCancel=Abbruch\n");

}  // namespace

class TestMultiLang : public QObject {
    Q_OBJECT
private slots:
    void valueCodes_data();
    void valueCodes();
    void appNameFallback();
    void partialFileFallsBackToBuiltin();
    void applyTextsToObjectTree();
    void loadingReappliesRegisteredWindows();
    void destroyedDataReleasesEveryClient();
    void sectionMergeKeepsExistingEntries();
    void damagedFilesLoad_data();
    void damagedFilesLoad();
    void germanTableIsComplete();
};

void TestMultiLang::valueCodes_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("line break") << "one<BR>two"
                                << "one\r\ntwo";
    QTest::newRow("lower-case line break") << "one<br>two"
                                           << "one\r\ntwo";
    // <SP> and <sp> both decode to a space at either end of the value.
    QTest::newRow("kept outer spaces") << "<SP>padded<sp>"
                                       << " padded ";
    QTest::newRow("placeholders untouched") << "{1} of %d"
                                            << "{1} of %d";
}

void TestMultiLang::valueCodes() {
    QFETCH(QString, raw);
    QFETCH(QString, decoded);
    TKrMultiLangLan table;
    // The key is written "Text" but looked up as "text", so keys match without regard to case.
    table.LoadFromString(u"[AppRes]\nText=" + raw + u'\n');
    QString value = QStringLiteral("unchanged");
    QVERIFY(table.GetProp(LangKeys::AppResSection, QString(), QStringLiteral("text"), value));
    QCOMPARE(value, decoded);
    QVERIFY(!table.GetProp(LangKeys::AppResSection, QString(), QStringLiteral("Other"), value));
    QCOMPARE(value, decoded);  // a miss leaves the value alone
}

void TestMultiLang::appNameFallback() {
    TKrMultiLangData data;
    // The built-in English texts serve as the default table.
    data.SetDefaultData(BuiltinLanguageText());
    QString value;
    QVERIFY(data.GetProp(LangKeys::LibResSection, QString(),
                         QStringLiteral("TfrmKrAboutForm.Caption"), value));
    // {appname} in the default caption is replaced with the built-in app name.
    QCOMPARE(value, QStringLiteral("About Halvex"));

    data.SetCurrentData(kTranslation);
    QVERIFY(data.GetProp(LangKeys::LibResSection, QString(),
                         QStringLiteral("TfrmKrAboutForm.Caption"), value));
    // With a translation loaded, the replacement takes the translation's AppName, and {appname}
    // matches without regard to case.
    QCOMPARE(value, QStringLiteral("Über Klangfix"));

    data.SetCurrentData(QStringLiteral("[AppRes]\nAppName={AppName} itself\n"));
    QVERIFY(data.GetProp(LangKeys::AppResSection, QString(), LangKeys::AppName, value));
    QCOMPARE(value, QStringLiteral("{AppName} itself"));  // never replaced inside AppName

    data.ClearCurrentAll();
    // Once the current table is cleared, AppName falls back to the built-in one.
    QCOMPARE(data.AppName(), QStringLiteral("Halvex"));
}

void TestMultiLang::partialFileFallsBackToBuiltin() {
    TKrMultiLangData data;
    data.SetDefaultData(BuiltinLanguageText());
    data.SetCurrentData(
        QStringLiteral("[AppRes]\nMsgBox.NoEnterKeyword=Bitte Suchbegriff eingeben.\n"));
    QString value;
    QVERIFY(data.GetProp(LangKeys::AppResSection, QString(), LangKeys::MsgNoEnterKeyword, value));
    QCOMPARE(value, QStringLiteral("Bitte Suchbegriff eingeben."));
    // Keys the translation lacks come from the built-in table.
    QVERIFY(data.GetProp(LangKeys::AppResSection, QString(), LangKeys::MsgTaskExists, value));
    QCOMPARE(value, QStringLiteral("This task is already in the Download List."));
    // A key in neither table gives false.
    QVERIFY(
        !data.GetProp(LangKeys::AppResSection, QString(), QStringLiteral("No.Such.Text"), value));
}

void TestMultiLang::applyTextsToObjectTree() {
    TKrMultiLangData data;
    TTestColumnsAdapter adapter;
    // The adapter is registered before any texts are applied, so the columns can be reached.
    data.AddCollectionAdapter(&adapter);
    data.SetDefaultData(BuiltinLanguageText());
    data.SetCurrentData(kTranslation);

    TfrmTest window;
    window.setObjectName(QStringLiteral("frmTest"));
    auto* panel = new QObject(&window);  // unnamed: skipped, but its children are reached
    auto* button = new TTestControl(panel);
    button->setObjectName(QStringLiteral("btnGo"));
    auto* rate = new TTestControl(&window);
    rate->setObjectName(QStringLiteral("cbbRate"));
    auto* list = new TTestListView(&window);
    list->setObjectName(QStringLiteral("lvDL"));

    TKrMultiLang translator(&window, &data);  // applies on registration
    QCOMPARE(window.FCaption, QStringLiteral("Testfenster"));
    QCOMPARE(window.FHint, QStringLiteral("design hint"));
    QCOMPARE(button->FCaption, QStringLiteral("Los"));
    // The objectName entry is not applied, so lookups by name still find the button.
    QCOMPARE(button->objectName(), QStringLiteral("btnGo"));
    QCOMPARE(button->FWidth, 0);  // only text properties are translated
    // <BR> splits the list, and the trailing separator adds no empty item: four items.
    QCOMPARE(rate->FItems, QStringList({"64kps", "128kps", "192kps", "320kps"}));
    // Column 1 gets the translation; column 5 and btnMissing find nothing and are passed over.
    QCOMPARE(list->ColumnCaptions, QStringList({"Name", "Größe"}));
}

void TestMultiLang::loadingReappliesRegisteredWindows() {
    TTestSandbox sandbox;
    const QString file = sandbox.WriteFile("lang/Deutsch.lan", kTranslation);
    TKrMultiLangData data;
    data.SetDefaultData(BuiltinLanguageText());
    TfrmTest window;
    window.setObjectName(QStringLiteral("frmTest"));
    auto translator = std::make_unique<TKrMultiLang>(&window, &data);
    // The default table has no [TfrmTest] section, so the design caption stays.
    QCOMPARE(window.FCaption, QStringLiteral("design caption"));
    // One client: the translator registered itself with data.
    QCOMPARE(data.Clients().size(), 1);

    // Loading a file applies its texts to every registered window.
    QVERIFY(data.LoadCurrentFromFile(file));
    QCOMPARE(window.FCaption, QStringLiteral("Testfenster"));
    QCOMPARE(data.AppName(), QStringLiteral("Klangfix"));

    data.ClearCurrentAll();  // open windows keep their texts
    QCOMPARE(window.FCaption, QStringLiteral("Testfenster"));
    // Destroying the translator removes it from the data's clients.
    translator.reset();
    QVERIFY(data.Clients().isEmpty());
    // A file that does not exist gives false.
    QVERIFY(!data.LoadCurrentFromFile(sandbox.Root() + "lang/missing.lan"));
}

void TestMultiLang::destroyedDataReleasesEveryClient() {
    auto data = std::make_unique<TKrMultiLangData>();
    QObject windows[3];
    std::vector<std::unique_ptr<TKrMultiLang>> translators;
    for (QObject& window : windows) {
        translators.push_back(std::make_unique<TKrMultiLang>(&window, data.get()));
    }
    // Destroying the data sets each translator's LanguageData to null, and they can then be
    // attached to another data object.
    data.reset();
    TKrMultiLangData other;
    for (const auto& translator : translators) {
        QCOMPARE(translator->LanguageData(), nullptr);
        translator->SetLanguageData(&other);
    }
    QCOMPARE(other.Clients().size(), 3);
    // Destroying the translators unregisters all three.
    translators.clear();
    QVERIFY(other.Clients().isEmpty());
}

void TestMultiLang::sectionMergeKeepsExistingEntries() {
    TKrMultiLangData data;
    data.SetDefaultData(QStringLiteral("[SkinRes]\nOk=OK\nYes=Yes\n"));
    data.SetCurrentData(kTranslation);
    // Default: Ok and Yes; translation: Ok and Cancel; the list already holds Cancel=Mine.
    TNameValueList skinTexts({QStringLiteral("Cancel=Mine")});
    data.GetSectionStrings(LangKeys::SkinResSection, skinTexts);
    // An entry already present is kept, the translation wins over the default for Ok, and Yes
    // comes from the default.
    QCOMPARE(skinTexts.Value("Cancel"), QStringLiteral("Mine"));
    QCOMPARE(skinTexts.Value("Ok"), QStringLiteral("Gut"));
    QCOMPARE(skinTexts.Value("Yes"), QStringLiteral("Yes"));
}

void TestMultiLang::damagedFilesLoad_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // The file ends in the middle of a key; the complete line before it must still be read.
    QTest::newRow("truncated") << QByteArray("[AppRes]\nStatus.Ready=Prêt\nStatus.Fai") << "Prêt";
    // The same text in an 8-bit encoding is expected to read back as the UTF-8 row does.
    QTest::newRow("legacy 8-bit text") << QByteArray("[AppRes]\nStatus.Ready=Pr\xEAt\n") << "Prêt";
    // A readable section between non-text bytes must still be found.
    QTest::newRow("binary around it")
        << QByteArray("\x7F\x45\x4C\x46\x02\x01\n[AppRes]\nStatus.Ready=Prêt\n\xFF\xFF\xFF")
        << "Prêt";
}

void TestMultiLang::damagedFilesLoad() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    TTestSandbox sandbox;
    TKrMultiLangData data;
    data.SetDefaultData(BuiltinLanguageText());
    // Loading must report success in spite of the damage.
    QVERIFY(data.LoadCurrentFromFile(sandbox.WriteBytes("lang/bad.lan", bytes)));
    QString value;
    QVERIFY(data.GetProp(LangKeys::AppResSection, QString(), LangKeys::StatusReady, value));
    QCOMPARE(value, expected);
    // A key the file lacks comes from the built-in table.
    QVERIFY(data.GetProp(LangKeys::AppResSection, QString(), LangKeys::StatusFinished, value));
    QCOMPARE(value, QStringLiteral("Finished"));
}

void TestMultiLang::germanTableIsComplete() {
    TKrMultiLangLan builtin;
    builtin.LoadFromString(BuiltinLanguageText());
    TKrMultiLangLan german;
    QVERIFY(german.LoadFromFile(QStringLiteral(HALVEX_SOURCE_DIR "/data/lang/German.lan")));
    for (const QString& section :
         {QString(LangKeys::AppResSection), QString(LangKeys::LibResSection)}) {
        TNameValueList english;
        builtin.GetSectionStrings(section, english);
        // Keeps the loop from passing on an empty or barely filled built-in table.
        QVERIFY(english.Count() > 10);
        for (qsizetype i = 0; i < english.Count(); ++i) {
            QString value;
            // Each English key needs a non-empty German value; a failure names the section and the
            // key.
            QVERIFY2(german.GetProp(section, QString(), english.Name(i), value) && !value.isEmpty(),
                     qPrintable(section + u'/' + english.Name(i)));
        }
    }
}

QTEST_GUILESS_MAIN(TestMultiLang)
#include "tst_MultiLang.moc"
