/*
 * Receives one OAuth redirect on a loopback HTTP server and reports its code or error through a
 * signal. Listen stores the expected state and opens the server, Accept connects each new socket
 * to Read, and Read gathers a request until its header is whole and then checks it. A request that
 * passes becomes the waiting browser, the server is closed and Received is emitted; the browser
 * gets its page when Finish is called. Closing the server leaves that socket open, because Accept
 * has made the listener its parent.
 */
#include "DropboxSignIn.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr qint64 kMaxRequestBytes = 16 * 1024;
const char* const kBufferProperty = "orvantaRequest";

} // namespace

TOAuthRedirectListener::TOAuthRedirectListener(QObject* parent) : QObject(parent) {}

TOAuthRedirectListener::~TOAuthRedirectListener()
{
    // A browser still waiting is answered first: its socket is a child of this listener and would
    // be destroyed with it.
    Finish("Orvanta stopped the sign-in. You can close this page.");
    Close();
}

void TOAuthRedirectListener::Finish(const std::string& text)
{
    // fWaitingBrowser is a QPointer, so it is null once the socket has deleted itself after a
    // disconnect, and nothing is written then.
    if (QTcpSocket* socket = fWaitingBrowser)
        Answer(socket, 200, "OK", QString::fromStdString(text).toHtmlEscaped().toStdString());
    fWaitingBrowser = nullptr;
}

bool TOAuthRedirectListener::Listen(int port, const std::string& state)
{
    Close();
    fState = state;
    fServer = new QTcpServer(this);
    if (!fServer->listen(QHostAddress::LocalHost, quint16(port))) {
        Close();
        return false;
    }
    // The port is read back from the server, so port 0, for which the system picks a free one,
    // also gives a usable address.
    fRedirectUri = "http://127.0.0.1:" + std::to_string(fServer->serverPort()) + "/";
    connect(fServer, &QTcpServer::newConnection, this, &TOAuthRedirectListener::Accept);
    return true;
}

void TOAuthRedirectListener::Close()
{
    if (!fServer)
        return;
    fServer->close();
    // Close can run inside a socket's signal, by way of Read, so the deletion is left to the event
    // loop.
    fServer->deleteLater();
    fServer = nullptr;
}

bool TOAuthRedirectListener::IsListening() const { return fServer && fServer->isListening(); }

void TOAuthRedirectListener::Accept()
{
    while (fServer && fServer->hasPendingConnections()) {
        QTcpSocket* socket = fServer->nextPendingConnection();
        socket->setParent(this);   // outlives the server, so the answer is written whole
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
    }
}

void TOAuthRedirectListener::Answer(QTcpSocket* socket, int status, const char* reason, const std::string& text)
{
    const std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Orvanta</title></head><body><p>" +
                             text + "</p></body></html>";
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                              "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(reply.data(), qint64(reply.size()));
    // Handed to the system at once: the browser gets its page even while the program is
    // busy with what the sign-in brought.
    socket->flush();
    socket->disconnectFromHost();
}

void TOAuthRedirectListener::Read(QTcpSocket* socket)
{
    QByteArray request = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    if (request.size() > kMaxRequestBytes)
        return Answer(socket, 400, "Bad Request", "The request is too long.");
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        // A header may come in pieces: "GET / HT" is kept in the socket's property and put in
        // front of the "TP/1.1" that follows.
        socket->setProperty(kBufferProperty, request);
        return;
    }
    // "GET /?code=...&state=... HTTP/1.1"
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words[0] != "GET")
        return Answer(socket, 400, "Bad Request", "This is not a sign-in answer.");
    const QUrl target(QString::fromLatin1(words[1]));
    const QUrlQuery query(target);
    // fServer is null once a redirect has been taken, so a second one is refused even with the
    // right state; an empty fState matches nothing.
    if (target.path() != "/" || !fServer ||
        query.queryItemValue("state", QUrl::FullyDecoded).toStdString() != fState || fState.empty())
        return Answer(socket, 400, "Bad Request", "This is not the sign-in that Orvanta started.");
    const std::string code = query.queryItemValue("code", QUrl::FullyDecoded).toStdString();
    const std::string error = query.queryItemValue("error", QUrl::FullyDecoded).toStdString();
    if (code.empty() && error.empty())
        return Answer(socket, 400, "Bad Request", "The sign-in answer carries no code.");
    // The browser hears how the sign-in ended once the code has been traded (Finish).
    Finish("Orvanta stopped the sign-in. You can close this page.");
    // The browser is recorded and the server closed before the signal, since a directly connected
    // slot may call Finish or Listen at once.
    fWaitingBrowser = socket;
    Close();
    emit Received(code, error);
}
