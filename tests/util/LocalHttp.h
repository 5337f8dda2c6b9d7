#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// What the test server answers for one path.
struct THttpRoute
{
    QByteArray Status = "200 OK";
    QByteArray Headers; // extra header lines, each ending in "\r\n"
    QByteArray Body;
    bool SendLength = true; // without it the end of the connection ends the body
    bool Silent = false;    // takes the request and never answers
};

// A small HTTP/1.1 server on 127.0.0.1 at a free port, answering from its routes (404 for any
// other path) and closing every connection after its answer.
class TLocalHttpServer : public QObject
{
    Q_OBJECT

public:
    TLocalHttpServer();
    ~TLocalHttpServer() override;

    QHash<QString, THttpRoute> Routes;
    // "GET /path" of every request received, in order.
    QStringList Requests;

    quint16 Port() const { return m_server.serverPort(); }
    QString Url(const QString& path) const;

private:
    void Answer(QTcpSocket* socket, const QByteArray& head);

    QTcpServer m_server;
};

// An HTTP proxy on 127.0.0.1 that wants Basic authentication with one user and password: a
// request without them gets 407, one with them is passed on to its server and the answer
// passed back.
class TLocalHttpProxy : public QObject
{
    Q_OBJECT

public:
    TLocalHttpProxy(const QString& user, const QString& password);
    ~TLocalHttpProxy() override;

    quint16 Port() const { return m_server.serverPort(); }
    // The Proxy-Authorization header of every request (empty where there was none).
    QStringList Authorizations;
    // The request lines passed on ("GET http://127.0.0.1:port/path").
    QStringList Forwarded;

private:
    void Handle(QTcpSocket* client, const QByteArray& head);

    QTcpServer m_server;
    QByteArray m_expected;
};

// A port on 127.0.0.1 where nothing listens.
quint16 ClosedLocalPort();
