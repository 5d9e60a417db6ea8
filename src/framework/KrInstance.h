#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// What a running instance answers to the requests of another one. The main program implements
// it over its engine and main window.
class IKrInstanceHost {
public:
    virtual ~IKrInstanceHost() = default;
    virtual int AppID() const = 0;
    // True until the engine has finished its start-up.
    virtual bool Busy() const = 0;
    // Ends the run at once, without the main window's close request.
    virtual void CloseApp() = 0;
    // Restores the window from the tray; true when it did.
    virtual bool BringToFront() = 0;
    // Shows, raises and activates the main window (the other instance cannot do that itself).
    virtual void ForceForeground() = 0;
    virtual void ReceiveCmdParam(const QString& strParam) = 0;
};

// The requests between two instances of the program, each one small message with an integer
// answer over a local socket named from App.GUID and the user. The instance lock decides who is
// the first instance; only that one listens.
namespace KrInstance {

inline constexpr char KGetAppID[] = "Kr GetAppID";
inline constexpr char KCloseApp[] = "Kr CloseApp";
inline constexpr char KIfBusy[] = "Kr IfBusy";
inline constexpr char KBringtoFront[] = "Kr BringtoFront";
inline constexpr char KForeground[] = "Kr Foreground";
inline constexpr char KCopyData[] = "Kr CopyData";

// How long a request waits for the other instance before it gives up: long enough for an
// instance that is still creating its windows, short enough that a hung one ends the wait.
inline constexpr int KRequestTimeoutMs = 15000;

// The socket's path in the runtime folder, from App.GUID and the user name.
QString ServerName();

// Sends one request; false when no instance answered in time.
bool Request(const QString& strServer, const char* strRequest, const QString& strText,
             int& iAnswer);

// Whether a running instance answers "Kr GetAppID" with our own App.ID.
bool FindAppWindow(const QString& strServer);
void CloseRunningApp(const QString& strServer);
// Brings the running instance forward unless it is still starting.
void ActivateRunningApp(const QString& strServer);
void SendCmdParam(const QString& strServer, const QString& strText);

// How long a start waits for the lock of an instance that no longer answers.
inline constexpr int KLockWaitMs = 2000;

// Takes the instance lock (KrUtils::CreateInstanceLock). When another process holds it and no
// instance answers on strServer, that holder is on its way out: the lock is waited for up to
// iWaitMs. True when this process now holds it; false when a running instance has it.
bool TakeInstanceLock(const QString& strLockName, const QString& strServer,
                      int iWaitMs = KLockWaitMs);

}  // namespace KrInstance

// The first instance's end of the channel. Answers each request on the event loop through its
// host.
class TKrInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TKrInstanceServer(IKrInstanceHost* host, QObject* parent = nullptr);
    ~TKrInstanceServer() override;

    // Removes a socket left by an instance that was killed (the lock says none runs) and listens.
    bool Listen(const QString& strServer);

private:
    void Accept();
    void Read(QLocalSocket* socket);
    int Answer(const QByteArray& request, const QString& strText);

    IKrInstanceHost* FHost;
    QLocalServer* FServer;
};
