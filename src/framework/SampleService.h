#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

// The sample catalogue service that is installed beside the programs. When it is the chosen
// service and nothing answers on its address, a program starts it there. The service stays up
// while any program that asked for it runs (each holds a shared lock on a file in the runtime
// folder; the service ends once it can take that lock exclusively), so the desktop program and
// the command-line program share one, and it ends with the last of them.
class TSampleService {
public:
    // The program's file name in the program folder.
    static const QString KProgram;
    // The address whose answer tells the service from any other server on the port.
    static constexpr QLatin1String KIdentityPath{"/halvex-sample-service"};
    static constexpr QLatin1String KIdentity{"halvex-sample-service"};
    // The service's option naming the lock file of the programs that use it.
    static constexpr QLatin1String KUsersOption{"while-locked"};
    // Set to 1, programs start no service (tests that bring their own, users who run one).
    static constexpr const char* KNoStartVariable = "HALVEX_NO_SAMPLE_START";

    enum class EState {
        // Another service is chosen, or its address is not one on this machine.
        KNotNeeded,
        // It answers on its address (started now or earlier).
        KRunning,
        // It is not installed beside the program.
        KMissing,
        // Another program, or another user's, listens on its port.
        KForeign,
        // It was started but never answered.
        KFailed,
    };

    // Makes sure the service answers when it is the chosen one: the shipped configuration's
    // service (strSearchURL is its search address), addressed at 127.0.0.1 with a port. Waits
    // at most a few seconds.
    static EState Ensure(const QString& strSearchURL);
    // The port of strSearchURL when it names the service to start; 0 otherwise.
    static int PortToStart(const QString& strSearchURL);

    // The language key of the text that tells the user why the service does not answer; empty
    // when it does or is not needed.
    static QLatin1String ProblemText(EState state);

    // For a port and a program folder of the caller's choosing.
    static EState Ensure(int iPort, const QString& strProgramFolder);

private:
    enum class EAnswer { KNothing, KOurs, KForeign };
    static EAnswer Probe(int iPort);
    // Whether every socket listening on the port belongs to this user; true when that cannot
    // be read.
    static bool ListenerIsOurs(int iPort);
    static bool HoldUsersLock(const QString& strPath);
};
