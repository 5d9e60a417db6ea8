#include "net/TaskListFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>

#include "framework/KrIniFile.h"
#include "framework/KrLog.h"
#include "framework/KrUtils.h"
#include "net/CommaText.h"
#include "net/DownloadList.h"
#include "net/HttpTransfer.h"
#include "net/NetSettingKeys.h"

namespace Keys = NetSettingKeys;

namespace {

// The task sections to read, in order: those named by a number below "ItemCount". The count is a
// hint that a damaged or hostile file may set to anything, so only the sections the file really
// holds are visited, however large the numbers; a count too large for a number reads them all.
QList<int> TaskSections(const TKrIniFile& ini) {
    const QString strCount =
        ini.ReadString(Keys::TaskListGlobal, Keys::TaskListItemCount).trimmed();
    qint64 iCount = KrUtils::StrToInt64Default(strCount, -1);
    const bool bDigits =
        !strCount.isEmpty() && std::all_of(strCount.cbegin(), strCount.cend(),
                                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (iCount < 0 && bDigits) {
        iCount = std::numeric_limits<qint64>::max();
    }
    QList<int> sections;
    for (const QString& strSection : ini.Sections()) {
        bool bNumber = false;
        const int iIndex = strSection.toInt(&bNumber);
        if (bNumber && iIndex >= 0 && iIndex < iCount && QString::number(iIndex) == strSection) {
            sections.append(iIndex);
        }
    }
    std::sort(sections.begin(), sections.end());
    sections.erase(std::unique(sections.begin(), sections.end()), sections.end());
    return sections;
}

}  // namespace

bool TTaskListFile::Save(const TDownloadList& list, const QString& strFileName) {
    TKrIniFile ini;
    ini.WriteString(Keys::TaskListGlobal, Keys::TaskListItemCount,
                    QString::number(list.ItemCount()));
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TDownloadItem* item = list.Items(i);
        const QString strSection = QString::number(i);
        const TRedirOptions options = item->OrgRedirectOptions();
        ini.WriteString(strSection, Keys::TaskURL, list.Key(i));
        ini.WriteString(strSection, Keys::TaskFileName, item->FileName());
        ini.WriteString(strSection, Keys::TaskCaption, item->Caption());
        ini.WriteString(strSection, Keys::TaskComment, CommaText::Join(item->Comment()));
        ini.WriteString(strSection, Keys::TaskState, QString::number(int(item->DownloadState())));
        ini.WriteString(strSection, Keys::TaskINeedRedirect,
                        options.YesINeedRedirect ? QStringLiteral("1") : QStringLiteral("0"));
        ini.WriteString(strSection, Keys::TaskRedirectTheme,
                        QString::number(int(options.RedirectTheme)));
        ini.WriteString(strSection, Keys::TaskRedirectURL, options.RedirectURL);
        if (item->ResumeTotal() > 0) {
            ini.WriteString(strSection, Keys::TaskFileSize, QString::number(item->ResumeTotal()));
        }
    }
    // The queue is the user's own business: 0600 whatever the umask. A replacement takes over
    // the mode of the file it replaces, so an existing file is set before the write too.
    const auto keepPrivate = [&] {
        QFile::setPermissions(strFileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    keepPrivate();
    if (!ini.SaveToFile(strFileName)) {
        TKrLog::Write(QLatin1String("Unable to write to ") + strFileName, KNetLogTag);
        return false;
    }
    keepPrivate();
    return true;
}

bool TTaskListFile::Load(TDownloadList& list, const QString& strFileName) {
    TKrIniFile ini;
    if (!ini.LoadFromFile(strFileName)) {
        // Nothing to read is a queue read; a file that is there but cannot be read is not.
        return !QFileInfo::exists(strFileName) && !QFileInfo(strFileName).isSymLink();
    }
    for (const int iSection : TaskSections(ini)) {
        const QString strSection = QString::number(iSection);
        const auto read = [&](QLatin1String key) { return ini.ReadString(strSection, key); };
        auto* item = new TDownloadItem();
        item->SetURL(read(Keys::TaskURL));
        item->SetFileName(read(Keys::TaskFileName));
        item->SetCaption(read(Keys::TaskCaption));
        item->SetComment(CommaText::Split(read(Keys::TaskComment)));
        const int iState = KrUtils::StrToIntDefault(read(Keys::TaskState), 1);
        item->RestoreState(iState == int(EDownloadState::KFinished) ? EDownloadState::KFinished
                                                                    : EDownloadState::KReady);
        TRedirOptions options;
        options.YesINeedRedirect = KrUtils::StrToIntDefault(read(Keys::TaskINeedRedirect), 0) != 0;
        options.RedirectTheme =
            ERedirectTheme(KrUtils::StrToIntDefault(read(Keys::TaskRedirectTheme), 1));
        options.RedirectURL = read(Keys::TaskRedirectURL);
        item->SetRedirectOptions(options);
        item->SetOrgRedirectOptions(options);
        item->SetResumeTotal(
            qMax<qint64>(KrUtils::StrToInt64Default(read(Keys::TaskFileSize), 0), 0));
        if (!list.Append(item)) {
            delete item;
        }
    }
    return true;
}
