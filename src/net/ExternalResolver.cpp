/*
 * Runs an external resolver program as a QProcess under a single-shot timer, collects its standard
 * output and error into bounded buffers, and turns the outcome into one OnResolved or OnFailed.
 * Start stops any earlier run, checks the watch address, chooses the executable, then wires and
 * starts the process and the timer. Failures found inside Start are posted through the event
 * queue, so they arrive after Start has returned. Stop runs on the paths that end a run, namely
 * timeout, failure and a found address; it disconnects and discards the process and timer, so
 * signals from an old process cannot reach the handlers.
 */
#include "net/ExternalResolver.h"

#include <QProcess>
#include <QTimer>
#include <QUrl>

#include "framework/KrEngine.h"
#include "framework/KrUtils.h"
#include "framework/LangKeys.h"
#include "net/ResolverProgram.h"

const QString TExternalResolver::KPackage = QStringLiteral("yt-dlp");
const QString TExternalResolver::KDefaultProgram = QStringLiteral("yt-dlp");

namespace {

bool IsWebAddress(const QUrl& url) {
    // Only http and https addresses with a host pass, so relative, file and schemeless addresses
    // are refused.
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace

TExternalResolver::TExternalResolver(QObject* owner) : QObject(owner) {}

TExternalResolver::~TExternalResolver() {
    Stop();
}

QString TExternalResolver::WatchAddress(const QString& strWatchURLFormat, const QString& strID) {
    QString strURL = strWatchURLFormat;
    strURL.replace(QLatin1String("%s"), QString::fromLatin1(QUrl::toPercentEncoding(strID)));
    const QUrl url(strURL, QUrl::StrictMode);
    return IsWebAddress(url) ? strURL : QString();
}

QString TExternalResolver::FailureText(const TKrEngine& engine, EExternalFailure failure,
                                       const QString& strProgram, const QString& strDetail) {
    QStringList details;
    // Each line of the detail is trimmed and blank lines are dropped; for KFailed and KBadWatchURL
    // the remaining lines are joined with " / ". For example, "ERROR: a\n\nERROR: b" becomes
    // "ERROR: a / ERROR: b".
    for (const QString& strLine : strDetail.split(u'\n', Qt::SkipEmptyParts)) {
        details.append(strLine.trimmed());
    }
    const auto text = [&engine](QLatin1String key, const QStringList& args) {
        return KrUtils::FillPlaceholders(engine.GetAppString(key), args);
    };
    switch (failure) {
        case EExternalFailure::KNone:
            break;
        case EExternalFailure::KMissing:
            return text(LangKeys::ResolverMissing, {strProgram, KPackage});
        case EExternalFailure::KFailed:
            return text(LangKeys::ResolverFailed, {strProgram, details.join(QLatin1String(" / "))});
        case EExternalFailure::KTimedOut:
            return text(LangKeys::ResolverTimedOut, {strProgram});
        case EExternalFailure::KNoAddress:
            return text(LangKeys::ResolverNoAddress, {strProgram});
        case EExternalFailure::KBadWatchURL:
            return text(LangKeys::ResolverBadWatchURL, {details.join(QLatin1String(" / "))});
    }
    return QString();
}

QStringList TExternalResolver::Arguments(const QString& strWatchURL) {
    // No configuration of the user's and no cache: the same run every time. "--" ends the
    // options, so the address is never read as one.
    return {QStringLiteral("--ignore-config"),
            QStringLiteral("--no-cache-dir"),
            QStringLiteral("--no-playlist"),
            QStringLiteral("-f"),
            QStringLiteral("bestaudio[ext=m4a]/bestaudio"),
            QStringLiteral("-g"),
            QStringLiteral("--"),
            strWatchURL};
}

void TExternalResolver::SetProgram(const QString& strProgram) {
    // A name made only of whitespace becomes empty, which restores the automatic choice.
    FProgram = strProgram.trimmed();
}

QString TExternalResolver::Program() const {
    if (!FProgram.isEmpty()) {
        return FProgram;
    }
    return FChosen.isEmpty() ? KDefaultProgram : FChosen;
}

void TExternalResolver::Start(const QString& strWatchURL) {
    // Stopping first silences the earlier run, so only this run reports.
    Stop();
    if (!IsWebAddress(QUrl(strWatchURL, QUrl::StrictMode))) {
        QMetaObject::invokeMethod(
            this,
            [this, strWatchURL] { emit OnFailed(EExternalFailure::KBadWatchURL, strWatchURL); },
            Qt::QueuedConnection);
        return;
    }
    // A bare name is looked up on the search path, so that a missing program is told apart from
    // one that failed.
    const QString strExecutable = TResolverProgram::Choose(FProgram, false).Path;
    // The chosen path is recorded only for the automatic choice and is cleared when the user named
    // a program.
    FChosen = FProgram.isEmpty() ? strExecutable : QString();
    FOut.clear();
    FErr.clear();
    FOverflow = false;
    FProcess = new QProcess(this);
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    // The process is captured by value, so each handler reads from the process it was connected
    // to, even after FProcess changes.
    QProcess* process = FProcess;
    connect(FTimer, &QTimer::timeout, this,
            [this] { Fail(EExternalFailure::KTimedOut, QString::fromUtf8(FErr).trimmed()); });
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { Collect(FOut, process->readAllStandardOutput()); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, process] { Collect(FErr, process->readAllStandardError()); });
    connect(process, &QProcess::finished, this, [this](int iExitCode, QProcess::ExitStatus status) {
        HandleFinished(status == QProcess::CrashExit, iExitCode);
    });
    // Reported after Start returned, and only while this run is the current one.
    const auto missing = [this, process] {
        if (FProcess == process) {
            Fail(EExternalFailure::KMissing, Program());
        }
    };
    // Only FailedToStart is acted on here; a crash or a nonzero exit is reported through the
    // finished handler.
    connect(
        process, &QProcess::errorOccurred, this,
        [missing](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                missing();
            }
        },
        Qt::QueuedConnection);
    if (strExecutable.isEmpty()) {
        QMetaObject::invokeMethod(this, missing, Qt::QueuedConnection);
        return;
    }
    // Keeping the channels apart stops warnings from being mixed into the lines searched for an
    // address.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // With the null device as input, a program that asks for input reads end of input at once
    // instead of waiting until the time limit.
    process->setStandardInputFile(QProcess::nullDevice());
    FTimer->start(FTimeLimitMs);
    process->start(strExecutable, Arguments(strWatchURL));
}

void TExternalResolver::Stop() {
    if (FProcess != nullptr) {
        // Disconnecting first keeps the finished signal raised by kill from reaching
        // HandleFinished; it also drops a queued FailedToStart report.
        FProcess->disconnect(this);
        FProcess->kill();
        FProcess->waitForFinished(5000);
        FProcess->deleteLater();
        FProcess = nullptr;
    }
    if (FTimer != nullptr) {
        FTimer->stop();
        FTimer->deleteLater();
        FTimer = nullptr;
    }
}

void TExternalResolver::Collect(QByteArray& buffer, const QByteArray& chunk) {
    // Output beyond the limit is dropped: the address, or the last words of an error, fit.
    const qsizetype room = KOutputLimit - buffer.size();
    if (chunk.size() > room) {
        FOverflow = FOverflow || &buffer == &FOut;
        buffer += chunk.first(qMax<qsizetype>(room, 0));
        return;
    }
    buffer += chunk;
}

void TExternalResolver::HandleFinished(bool bCrashed, int iExitCode) {
    // A run already stopped reports nothing.
    if (FProcess == nullptr) {
        return;
    }
    // Output still buffered in the process, not yet delivered by the read handlers, is taken in
    // before the decision.
    Collect(FOut, FProcess->readAllStandardOutput());
    Collect(FErr, FProcess->readAllStandardError());
    // Its error lines, when it marks them, say why; warnings and hints around them do not.
    const QStringList lines = QString::fromUtf8(FErr).split(u'\n', Qt::SkipEmptyParts);
    QStringList errors;
    for (const QString& strLine : lines) {
        if (strLine.startsWith(QLatin1String("ERROR"))) {
            errors.append(strLine.trimmed());
        }
    }
    // From "WARNING: x\nERROR: y" the detail is "ERROR: y"; when no line starts with ERROR, all
    // lines are kept.
    const QString strErrors = (errors.isEmpty() ? lines : errors).join(u'\n').trimmed();
    // A crash or a nonzero exit fails the run even when an address was printed.
    if (bCrashed || iExitCode != 0) {
        Fail(EExternalFailure::KFailed, strErrors);
        return;
    }
    if (!FOverflow) {
        // Overflowed output is not searched. Otherwise the first line that parses strictly as a
        // web address is taken as the stream.
        for (const QByteArray& line : FOut.split('\n')) {
            const QString strLine = QString::fromUtf8(line).trimmed();
            if (IsWebAddress(QUrl(strLine, QUrl::StrictMode))) {
                // Stopping before the emit lets a handler of OnResolved find the resolver idle and
                // start it again.
                Stop();
                emit OnResolved(strLine);
                return;
            }
        }
    }
    // A clean exit that printed no usable address ends here.
    Fail(EExternalFailure::KNoAddress, strErrors);
}

void TExternalResolver::Fail(EExternalFailure failure, const QString& strDetail) {
    // Stop runs before the emit, so Busy is already false inside OnFailed handlers and they may
    // start a new run.
    Stop();
    emit OnFailed(failure, strDetail);
}
