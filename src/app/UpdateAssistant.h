#pragma once

#include "common/Version.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdint>

class QNetworkAccessManager;
class QNetworkReply;

// The proxy the update search goes through when the options say so.
struct TProxyInfos
{
    QString Username;
    QString Password;
    QString Server;
    uint16_t Port = 0;
};

// How a search for the update information ended.
enum TUpdateInfoResult : int
{
    uirSuccess = 0,
    uirRequestFailed = 1, // no answer, an HTTP error, too large, too slow, too many redirects
    uirCorrupt = 2,       // an answer that is not an update-information text
};

// Fetches the maker's update-information file over HTTP and reads it: the version offered, its
// date, whether it is a major update, and the text describing it (fetched from the address on
// the file's fifth line). Runs on the caller's event loop without blocking it: GetUpdateInfo
// starts the search and Finished tells how it ended.
class TDMUpdateAssistant : public QObject
{
    Q_OBJECT

public:
    explicit TDMUpdateAssistant(QObject* parent = nullptr);
    ~TDMUpdateAssistant() override;

    QString InfoAddress;
    bool UseProxy = false;
    TProxyInfos Proxy;
    TVersion ServerVersion;
    uint8_t UpdateType = 0; // 0 minor, 1 major
    // Keeps the last date that could be read; day 0 of the date scale before the first one.
    QDateTime VersionDate;
    QString DownloadAddress;
    QString InfoText;

    // Bounds on what an answer may cost; more is a failed request. A member so that a test of a
    // server that never answers need not wait long.
    int TimeoutMs = 20000;
    qint64 MaxInfoSize = 64 * 1024;
    qint64 MaxTextSize = 1024 * 1024;
    int MaxRedirects = 5;

    // Starts a search; Finished follows exactly once unless Abort comes first. A search still
    // running is abandoned.
    void GetUpdateInfo();
    // Abandons a running search without a Finished signal.
    void Abort();
    bool IsRunning() const { return m_reply != nullptr || m_pendingResult >= 0; }

    // Interprets the text of an update-information file into the fields above: uirSuccess or
    // uirCorrupt. The address of the description is returned in textAddress (empty when the
    // file has no fifth line).
    int ReadUpdateInfo(const QByteArray& body, QString* textAddress = nullptr);

signals:
    void Finished(int result);

private:
    enum class TStage
    {
        Info,
        Text
    };

    void Start(const QUrl& url, TStage stage);
    void ReplyDone();
    void Finish(int result);
    // The fetched description, or the address itself when it could not be fetched.
    void TakeText(bool ok, const QByteArray& body);

    QNetworkAccessManager* m_network = nullptr;
    QNetworkReply* m_reply = nullptr;
    QTimer m_deadline;
    TStage m_stage = TStage::Info;
    QUrl m_url;
    QString m_textAddress;
    bool m_tooLarge = false;
    bool m_timedOut = false;
    int m_pendingResult = -1;
};

// The address of the update information: the setting "UpdateInfoURL" below the program's
// settings key when an administrator has put one there, otherwise the maker's own address.
QString UpdateInfoAddress(const QString& settingsKey, const QString& defaultAddress);
