#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The sample catalogue service as a real process on a free loopback port, stopped with this
// object.
class TSampleServiceRunner {
public:
    TSampleServiceRunner() = default;
    ~TSampleServiceRunner();
    TSampleServiceRunner(const TSampleServiceRunner&) = delete;
    TSampleServiceRunner& operator=(const TSampleServiceRunner&) = delete;

    // Starts it with extra options ("--latest-version", "--modify", ...) and waits until it
    // listens; false (and the reason in ErrorText) when it did not.
    bool Start(const QStringList& extraArguments = QStringList());
    // "http://127.0.0.1:PORT"
    QString BaseURL() const { return FBase; }
    QString ErrorText() const { return FError; }
    // The shipped const.dat with every address pointed at this service.
    QString ConstDat() const;

private:
    QProcess FProcess;
    QString FBase;
    QString FError;
};
