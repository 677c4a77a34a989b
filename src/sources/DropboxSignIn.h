#pragma once
// The sign-in's redirect listener (OAuth 2 for native apps): a server on 127.0.0.1 that
// waits for the browser to bring back the code of the sign-in it started. Only a
// redirect carrying the state it issued is taken (others get 400); it stops listening and
// keeps the browser waiting until Finish tells it how the sign-in ended. It runs on the
// GUI thread's event loop.

#include <QObject>
#include <QPointer>

#include <string>

class QTcpServer;
class QTcpSocket;

class TOAuthRedirectListener : public QObject {
    Q_OBJECT
public:
    explicit TOAuthRedirectListener(QObject* parent = nullptr);
    ~TOAuthRedirectListener() override;

    // Listens on 127.0.0.1 at the port for a redirect carrying this state; false when the
    // port cannot be used.
    bool Listen(int port, const std::string& state);
    void Close();
    bool IsListening() const;
    // Answers the browser that brought the redirect with this text (shown as it is, not
    // as markup); a listener destroyed before tells it the sign-in was abandoned.
    void Finish(const std::string& text);
    std::string RedirectUri() const { return fRedirectUri; }

signals:
    // The redirect arrived: its code, or its error ("access_denied") when the user refused.
    void Received(const std::string& code, const std::string& error);

private:
    void Accept();
    void Read(QTcpSocket* socket);
    static void Answer(QTcpSocket* socket, int status, const char* reason, const std::string& text);

    QTcpServer* fServer = nullptr;
    std::string fState;
    std::string fRedirectUri;
    QPointer<QTcpSocket> fWaitingBrowser;
};
