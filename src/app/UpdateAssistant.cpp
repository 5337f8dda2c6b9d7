#include "app/UpdateAssistant.h"

#include "common/RegistryFunctions.h"
#include "format/FileInfoIni.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <utility>

Q_LOGGING_CATEGORY(lcUpdate, "kavoren.update")

namespace {

bool IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A user name or password inside an address stays out of the log.
QString ForLog(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

// Text files hold no control characters but line ends and tabs; anything else is a binary
// answer (an error page of some device in between, a wrong file).
bool LooksLikeText(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f)
            return false;
    }
    return true;
}

// UTF-8 where the bytes are UTF-8 (a byte-order mark dropped), otherwise the single-byte text
// older servers write.
QString DecodeText(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

TDMUpdateAssistant::TDMUpdateAssistant(QObject* parent)
    : QObject(parent), VersionDate(DateFromDayNumber(0.0)),
      m_network(new QNetworkAccessManager(this))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_reply)
            return;
        m_timedOut = true;
        m_reply->abort();
    });
}

TDMUpdateAssistant::~TDMUpdateAssistant()
{
    Abort();
}

void TDMUpdateAssistant::Abort()
{
    m_deadline.stop();
    m_pendingResult = -1;
    if (QNetworkReply* reply = std::exchange(m_reply, nullptr)) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TDMUpdateAssistant::GetUpdateInfo()
{
    Abort();
    // What belongs to one answer only; version, date and type keep the last values read.
    DownloadAddress.clear();
    InfoText.clear();
    m_textAddress.clear();

    if (UseProxy) {
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, Proxy.Server, Proxy.Port);
        proxy.setUser(Proxy.Username);
        proxy.setPassword(Proxy.Password);
        m_network->setProxy(proxy);
    } else {
        // Straight to the server, as the options say; the environment's proxy variables are
        // not the program's settings.
        m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    // Each search asks the proxy again with the settings of now.
    m_network->clearAccessCache();
    m_network->clearConnectionCache();

    const QUrl url(InfoAddress.trimmed(), QUrl::StrictMode);
    if (!IsWebAddress(url)) {
        qCWarning(lcUpdate) << "update information: not a web address:" << ForLog(url);
        // Finished comes after the caller has returned, as it does for a request.
        m_pendingResult = uirRequestFailed;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_pendingResult >= 0)
                    Finish(m_pendingResult);
            },
            Qt::QueuedConnection);
        return;
    }
    Start(url, TStage::Info);
}

void TDMUpdateAssistant::Start(const QUrl& url, TStage stage)
{
    m_stage = stage;
    m_url = url;
    m_tooLarge = false;
    m_timedOut = false;
    const qint64 cap = stage == TStage::Info ? MaxInfoSize : MaxTextSize;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply, cap](qint64 received, qint64 total) {
                if (reply != m_reply || (received <= cap && total <= cap))
                    return;
                m_tooLarge = true;
                reply->abort();
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply == m_reply)
            ReplyDone();
    });
    m_deadline.start(TimeoutMs);
}

void TDMUpdateAssistant::ReplyDone()
{
    m_deadline.stop();
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    const qint64 cap = m_stage == TStage::Info ? MaxInfoSize : MaxTextSize;
    const QByteArray body =
        reply->error() == QNetworkReply::NoError ? reply->read(cap + 1) : QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && !m_tooLarge && !m_timedOut &&
                    body.size() <= cap && status >= 200 && status < 300;
    if (!ok) {
        // The error's own text can repeat the address with its user info; the code does not.
        qCWarning(lcUpdate).nospace()
            << (m_stage == TStage::Info ? "update information" : "update description") << " from "
            << ForLog(m_url) << " failed: network error " << int(reply->error()) << ", HTTP status "
            << status << (m_tooLarge || body.size() > cap ? ", too large" : "")
            << (m_timedOut ? ", timed out" : "");
    }

    if (m_stage == TStage::Text) {
        TakeText(ok, body);
        Finish(uirSuccess);
        return;
    }
    if (!ok) {
        Finish(uirRequestFailed);
        return;
    }
    QString textAddress;
    if (ReadUpdateInfo(body, &textAddress) != uirSuccess) {
        qCWarning(lcUpdate) << "update information from" << ForLog(m_url) << "is not readable";
        Finish(uirCorrupt);
        return;
    }
    if (textAddress.isEmpty()) {
        Finish(uirSuccess);
        return;
    }
    const QUrl textUrl = m_url.resolved(QUrl(textAddress));
    if (!IsWebAddress(textUrl)) {
        // Only web addresses are fetched: the file must not make the program read local files.
        qCWarning(lcUpdate) << "update description: not a web address:" << ForLog(textUrl);
        InfoText = textAddress;
        Finish(uirSuccess);
        return;
    }
    m_textAddress = textAddress;
    Start(textUrl, TStage::Text);
}

void TDMUpdateAssistant::TakeText(bool ok, const QByteArray& body)
{
    InfoText = ok && LooksLikeText(body) ? DecodeText(body) : m_textAddress;
}

void TDMUpdateAssistant::Finish(int result)
{
    m_pendingResult = -1;
    emit Finished(result);
}

int TDMUpdateAssistant::ReadUpdateInfo(const QByteArray& body, QString* textAddress)
{
    if (textAddress)
        textAddress->clear();
    if (!LooksLikeText(body))
        return uirCorrupt;
    QStringList lines = DecodeText(body).split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    // An empty answer tells nothing about a version; reading it as 0.0.0.0 would tell the
    // user that no update exists.
    if (lines.first().isEmpty())
        return uirCorrupt;

    ServerVersion = TVersion(lines.at(0));
    if (lines.size() > 1) {
        // Day and month with or without their leading zero, the year in full, whatever the
        // locale; anything else keeps the date read before.
        const QDate date = QDate::fromString(lines.at(1), QStringLiteral("d.M.yyyy"));
        if (date.isValid())
            VersionDate = QDateTime(date, QTime(0, 0));
    }
    if (lines.size() > 2) {
        if (lines.at(2).compare(QLatin1String("MAJOR"), Qt::CaseInsensitive) == 0)
            UpdateType = 1;
        else if (lines.at(2).compare(QLatin1String("MINOR"), Qt::CaseInsensitive) == 0)
            UpdateType = 0;
    }
    if (lines.size() > 3)
        DownloadAddress = lines.at(3);
    if (lines.size() > 4 && textAddress)
        *textAddress = lines.at(4);
    return uirSuccess;
}

QString UpdateInfoAddress(const QString& settingsKey, const QString& defaultAddress)
{
    QString address;
    ReadStringNoCreate(RootKey::CurrentUser, settingsKey, QStringLiteral("UpdateInfoURL"), address);
    return address.trimmed().isEmpty() ? defaultAddress : address.trimmed();
}
