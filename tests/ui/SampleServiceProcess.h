#pragma once

#include <QProcess>
#include <QString>

// The sample catalogue service as a real process on a port the system chooses.
class TSampleServiceProcess {
public:
    TSampleServiceProcess();
    ~TSampleServiceProcess();

    // Empty when the service did not start or printed no address.
    QString BaseURL() const { return FBase; }
    // The shipped constants with every service address pointed at this process.
    QString ConstDat() const;

private:
    QProcess FProcess;
    QString FBase;
};
