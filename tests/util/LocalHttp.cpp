/*
 * Answers HTTP on the loopback address with two small servers, one replying from a route table and
 * one acting as a proxy that demands credentials. Both give each new connection to ReadHead, which
 * waits for the whole request head and passes it on once; a request body is never looked at.
 * Everything runs on socket signals, so the thread's event loop must be running for a request to
 * be answered.
 */
#include "util/LocalHttp.h"

#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <memory>

namespace {

// Collects a request's head (up to the empty line) and hands it to done once.
void ReadHead(QTcpSocket* socket, std::function<void(QTcpSocket*, const QByteArray&)> done)
{
    // The lambda outlives this call, so its state sits in shared pointers; taken prevents a second
    // answer when more bytes follow the head.
    auto buffer = std::make_shared<QByteArray>();
    auto taken = std::make_shared<bool>(false);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, taken, done] {
        if (*taken)
            return;
        buffer->append(socket->readAll());
        // A head can arrive in pieces: "GET /a HTTP/1.1\r\nHo" has no empty line yet, so it stays
        // in the buffer until the next signal.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        *taken = true;
        done(socket, buffer->left(end));
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

QByteArray HeaderValue(const QByteArray& head, const QByteArray& name)
{
    const QList<QByteArray> lines = head.split('\n');
    // Starting at 1 skips the request line. Splitting at '\n' leaves a '\r' on each line, which
    // trimmed() removes. The first match wins, whatever its case.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray RequestLine(const QByteArray& head)
{
    // "GET /a HTTP/1.1\r\nHost: x" is cut first to "GET /a HTTP/1.1" and then to "GET /a".
    const QByteArray first = head.left(head.indexOf('\r'));
    return first.left(first.lastIndexOf(' ')); // without the protocol
}

} // namespace

TLocalHttpServer::TLocalHttpServer()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            ReadHead(socket, [this](QTcpSocket* s, const QByteArray& head) { Answer(s, head); });
    });
}

TLocalHttpServer::~TLocalHttpServer() = default;

QString TLocalHttpServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(path);
}

void TLocalHttpServer::Answer(QTcpSocket* socket, const QByteArray& head)
{
    const QByteArray line = RequestLine(head);
    Requests.append(QString::fromLatin1(line));
    // The query stays in the path, so "/a?x=1" needs a route of its own beside "/a".
    const QString path = QString::fromLatin1(line.mid(line.indexOf(' ') + 1));
    THttpRoute route;
    if (auto found = Routes.constFind(path); found != Routes.constEnd()) {
        route = *found;
    } else {
        route.Status = "404 Not Found";
        route.Body = "not here";
    }
    // The request is already in Requests, and the connection stays open until the client ends it.
    if (route.Silent)
        return;
    QByteArray answer = "HTTP/1.1 " + route.Status + "\r\n" + route.Headers;
    if (route.SendLength)
        answer += "Content-Length: " + QByteArray::number(route.Body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n" + route.Body;
    socket->write(answer);
    // Qt sends the bytes still waiting to be written before it closes the connection.
    socket->disconnectFromHost();
}

// The expected header is built once and later compared as a whole: user "u" with password "p"
// gives "u:p", which makes "Basic dTpw".
TLocalHttpProxy::TLocalHttpProxy(const QString& user, const QString& password)
    : m_expected("Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64())
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            ReadHead(socket, [this](QTcpSocket* s, const QByteArray& head) { Handle(s, head); });
    });
}

TLocalHttpProxy::~TLocalHttpProxy() = default;

void TLocalHttpProxy::Handle(QTcpSocket* client, const QByteArray& head)
{
    const QByteArray authorization = HeaderValue(head, "Proxy-Authorization");
    Authorizations.append(QString::fromLatin1(authorization));
    if (authorization != m_expected) {
        client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                      "Proxy-Authenticate: Basic realm=\"test\"\r\n"
                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    const QByteArray line = RequestLine(head);
    Forwarded.append(QString::fromLatin1(line));
    const QUrl target(QString::fromLatin1(line.mid(line.indexOf(' ') + 1)));
    // Being the client's child, this socket is deleted along with it.
    auto* upstream = new QTcpSocket(client);
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, line, target] {
        upstream->write(line.left(line.indexOf(' ')) + ' ' +
                        target.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: " +
                        target.authority().toLatin1() + "\r\nConnection: close\r\n\r\n");
    });
    connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
        // Bytes that came in with the close are passed on before the client's connection ends.
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    upstream->connectToHost(target.host(), quint16(target.port()));
}

// The system picks a free port for the probe, which then lets it go; nothing reserves it
// afterwards.
quint16 ClosedLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
