/*
 * Downloads a firmware image over FTP into memory with libcurl, and packs a percentage and a state
 * into a four-byte message. fetchFirmware blocks in curl_easy_perform, which calls onData and
 * onProgress on the same thread; both work on one Transfer on its stack. The image is kept only if
 * the transfer succeeds and its SHA-256 matches; every failure leaves it empty and sets the error
 * text.
 */
#include "ftpupgrade.h"

#include <QtCore/QCryptographicHash>
#include <curl/curl.h>
#include <algorithm>
#include <mutex>

namespace orvadex::emu {

namespace {

struct Transfer
{
    QByteArray *image = nullptr;
    const std::function<void(int)> *progress = nullptr;
    const std::atomic<bool> *stopping = nullptr;
    // Starts below any real percentage, so that 0 is reported too.
    int lastPercent = -1;
    bool tooLarge = false;
};

size_t onData(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    // Checked before appending, so the image never grows past the limit even when the server
    // announced no size.
    if (t->image->size() + qint64(n) > kMaxFirmwareSize) {
        t->tooLarge = true;
        return 0; // ends the transfer
    }
    t->image->append(data, qsizetype(n));
    return n;
}

int onProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    // Setting the flag from another thread cancels here: a non-zero return makes curl_easy_perform
    // fail.
    if (*t->stopping)
        return 1;
    // The total is 0 while the size is unknown. With 512 of 2048 bytes received the result is 25,
    // reported once however often curl calls.
    if (total > 0) {
        const int percent = int(std::clamp<curl_off_t>(now * 100 / total, 0, 100));
        if (percent != t->lastPercent) {
            t->lastPercent = percent;
            (*t->progress)(percent);
        }
    }
    return 0;
}

} // namespace

bool fetchFirmware(const FtpUpgradeOffer &offer, const std::function<void(int percent)> &progress,
                   const std::atomic<bool> &stopping, QByteArray *image, QString *error)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    image->clear();
    if (!offer.url.startsWith("ftp://")) {
        *error = QStringLiteral("not an FTP address");
        return false;
    }
    CURL *curl = curl_easy_init();
    if (!curl) {
        *error = QStringLiteral("no transfer handle");
        return false;
    }
    Transfer t{image, &progress, &stopping};
    curl_easy_setopt(curl, CURLOPT_URL, offer.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, offer.user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, offer.password.constData());
    // Keeps libcurl from using signals, which are process-wide and unsuited to a threaded program.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // A server that stops sending for 10 s ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxFirmwareSize));
    if (offer.bytesPerSecond > 0)
        curl_easy_setopt(curl, CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(offer.bytesPerSecond));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        *error = t.tooLarge ? QStringLiteral("image larger than %1 bytes").arg(kMaxFirmwareSize)
                            : QString::fromUtf8(curl_easy_strerror(rc));
        image->clear();
        return false;
    }
    // An offer without a full 32-byte digest is refused, as is any mismatch.
    if (offer.sha256.size() != 32 || QCryptographicHash::hash(*image, QCryptographicHash::Sha256) != offer.sha256) {
        *error = QStringLiteral("the image's SHA-256 is not the expected one");
        image->clear();
        return false;
    }
    return true;
}

QByteArray ftpUpgradeMessage(int percent, int state)
{
    // Byte 0 is the percentage, byte 1 the state, and the last two stay zero.
    QByteArray m(4, '\0');
    m[0] = char(qBound(0, percent, 255));
    m[1] = char(state);
    return m;
}

} // namespace orvadex::emu
