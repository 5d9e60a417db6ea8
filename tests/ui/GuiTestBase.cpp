/*
 * Prepares each GUI test class in a fixed order: a new sandbox receives copies of the built
 * program data, the subclass may add files, the global settings are created from that folder, and
 * only then is the main window built and shown. Teardown runs the other way round, deleting the
 * window before the settings are freed and the sandbox last.
 */
#include "GuiTestBase.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "framework/KrSettings.h"
#include "ui/frmMain.h"

namespace {

// Copies every file below strFrom to the same relative path under strTo, creating folders on the
// way; QFile::copy leaves a file that already exists untouched.
void CopyTree(const QString& strFrom, const QString& strTo) {
    QDir().mkpath(strTo);
    QDirIterator it(strFrom, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strFile = it.next();
        const QString strTarget = strTo + u'/' + QDir(strFrom).relativeFilePath(strFile);
        QDir().mkpath(QFileInfo(strTarget).path());
        QFile::copy(strFile, strTarget);
    }
}

}  // namespace

QString TGuiTestBase::ProgramFolder() const {
    return FSandbox->ProgramFolder();
}

void TGuiTestBase::initTestCase() {
    FSandbox = std::make_unique<TTestSandbox>();
    for (const char* strName : {"lang", "skins", "res", "profiles"}) {
        CopyTree(QStringLiteral(HALVEX_PROGRAM_DIR "/") + QLatin1String(strName),
                 ProgramFolder() + QLatin1String(strName));
    }
    QFile::copy(QStringLiteral(HALVEX_PROGRAM_DIR "/const.dat"),
                ProgramFolder() + QStringLiteral("const.dat"));
    // Comes before CreateGlobalSettings, so any settings the subclass writes are what the store
    // reads.
    PrepareSandbox();
    CreateGlobalSettings(ProgramFolder());
    RebuildMain();
}

void TGuiTestBase::RebuildMain() {
    // The old window goes before the new one is built; on the first call FMain is null and the
    // delete does nothing.
    delete FMain;
    FMain = new TfrmMain;
    FMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(FMain));
}

void TGuiTestBase::cleanupTestCase() {
    delete FMain;
    FMain = nullptr;
    FreeGlobalSettings();
    FSandbox.reset();
}

bool TGuiTestBase::TriggerAction(const QString& strName) const {
    QAction* action = FMain != nullptr ? FMain->Action(strName) : nullptr;
    // qFail records the failure at this place; the false return lets the caller stop the test
    // function.
    if (action == nullptr || !action->isEnabled()) {
        QTest::qFail(qPrintable(QStringLiteral("action missing or disabled: ") + strName), __FILE__,
                     __LINE__);
        return false;
    }
    action->trigger();
    return true;
}
