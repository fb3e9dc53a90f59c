/*
 * Builds the DDNS and FTP parameter records an emulated device hands out, checks those written
 * back, and encodes the replies of its test commands. Each record is a zeroed byte array whose
 * first word is its own size, and the protocol's acceptable... functions judge whether a written
 * one is valid. runFtpTest takes server, port and login from a test record, lets libcurl list the
 * root folder, and maps curl's result to a protocol code in the payload layout of ddnsTestReply.
 * Only the one-time libcurl initialisation outlives a call.
 */
#include "ddnsftpemu.h"

#include "protocol/ddnsftpparams.h"

#include <QUrl>

#include <arpa/inet.h>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace orvadex::emu::ddnsftp {

namespace rec = orvadex::rec;
namespace dd = rec::ddns;
namespace ft = rec::ftp;
namespace tt = rec::ftptest;

namespace {

uint8_t *bytesOf(QByteArray &r) { return reinterpret_cast<uint8_t *>(r.data()); }
const uint8_t *bytesOf(const QByteArray &r) { return reinterpret_cast<const uint8_t *>(r.constData()); }

QByteArray sized(int size)
{
    QByteArray r(size, '\0');
    rec::setU32At(bytesOf(r), 0, uint32_t(size));
    return r;
}

// Ids must lie in 0 to 31, as a wider shift is undefined; a service above 31 goes into a second
// mask with 32 taken off. bits({3, 4}) gives 0x18.
uint32_t bits(std::initializer_list<int> ids)
{
    uint32_t m = 0;
    for (int id : ids)
        m |= 1u << id;
    return m;
}

// strnlen stops at the field's width, so a field filled to its last byte without a terminator does
// not run on into the next one. The caller must have checked that the record reaches offset +
// width.
QByteArray fieldText(const QByteArray &r, int offset, int width)
{
    const char *p = r.constData() + offset;
    return QByteArray(p, qsizetype(strnlen(p, size_t(width))));
}

// Claims every byte as consumed: a smaller return value would make curl abort the transfer with a
// write error.
size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

} // namespace

// 512: the client off at the second public service; the services each kind of device knows,
// among them a service with a domain suffix and one that registers devices by ID.
QByteArray ddnsRecord(int, const ParamDims &dims)
{
    QByteArray r = sized(dd::kSize);
    uint8_t *b = bytesOf(r);
    uint32_t mask = bits({3, 4, 12, 13, 14, 15});
    uint32_t high = 0;
    // The shared services give 0xF018. Kind 3 adds bits 8 and 23, so its low mask is 0x80F118, and
    // service 51 becomes bit 19 of the high mask.
    switch (dims.kind) {
    case 3:
        mask |= bits({8, 23});
        high = bits({51 - 32});
        break;
    case 4:
        mask |= bits({17, 18});
        break;
    default:
        mask |= bits({7, 18});
        break;
    }
    rec::setU32At(b, dd::ServerMask, mask);
    rec::setU32At(b, dd::ServerMaskHigh, high);
    b[dd::ServerId] = 4;
    return r;
}

bool ddnsValid(const QByteArray &r) { return rec::acceptableDdnsRecord(bytesOf(r), int(r.size())); }

bool ddnsKeeps(const QByteArray &written, const QByteArray &stored)
{
    // With no stored record of the right size there are no masks to protect, so the write passes.
    // The written record's size is not checked here; ddnsValid has to accept it first.
    if (stored.size() != dd::kSize)
        return true;
    return rec::u32At(bytesOf(written), dd::ServerMask) == rec::u32At(bytesOf(stored), dd::ServerMask)
           && rec::u32At(bytesOf(written), dd::ServerMaskHigh) == rec::u32At(bytesOf(stored), dd::ServerMaskHigh);
}

// 549: FTP off, port 21, the first file number, a folder named after the device kind.
QByteArray ftpRecord(int channel, const ParamDims &dims)
{
    // Any channel from 0 up gets the same item; only a negative one selects the whole record.
    if (channel >= 0) {
        QByteArray item = sized(ft::kItemSize);
        item[ft::ItemFlags] = char(ft::FlagBox1);
        return item;
    }
    QByteArray r = sized(ft::kSize);
    uint8_t *b = bytesOf(r);
    rec::setU32At(b, ft::Port, 21);
    rec::setU32At(b, ft::Number, 1);
    rec::setTextAt(b, ft::Text, ft::TextWidth, dims.kind == ft::kCameraKind ? "/camera" : "/recorder");
    return r;
}

bool ftpValid(const QByteArray &r)
{
    // The size alone tells an item from a record, so the two sizes must stay different.
    return r.size() == ft::kItemSize ? rec::acceptableFtpItem(bytesOf(r), int(r.size()))
                                     : rec::acceptableFtpRecord(bytesOf(r), int(r.size()));
}

int ftpItems(const ParamDims &dims) { return dims.kind == ft::kCameraKind ? 1 : 0; }

QByteArray ddnsTestReply(int32_t code, const QByteArray &text)
{
    // The closing zero byte lets the text be read as a C string: "ok" makes a payload of 4 + 2 + 1
    // = 7 bytes.
    QByteArray out(4, '\0');
    rec::setU32At(bytesOf(out), 0, uint32_t(code));
    return out + text + QByteArray(1, '\0');
}

QByteArray ddnsIdReply(const QByteArray &id, int32_t status)
{
    QByteArray out(rec::ddnsid::kReplySize, '\0');
    // Copies at most one byte less than the field, so the zero fill always leaves a terminator
    // behind a long ID.
    std::memcpy(out.data(), id.constData(), size_t(std::min<qsizetype>(id.size(), rec::ddnsid::ReplyIdWidth - 1)));
    rec::setU32At(bytesOf(out), rec::ddnsid::ReplyStatus, uint32_t(status));
    return out;
}

QByteArray runFtpTest(const QByteArray &record)
{
    auto answer = [](int code, const QByteArray &text) { return ddnsTestReply(code, text); };
    if (record.size() != tt::kSize)
        return answer(tt::Broken, "bad test record");
    const QByteArray server = fieldText(record, tt::Server, tt::TextWidth);
    const QByteArray user = fieldText(record, tt::UserName, tt::TextWidth);
    const QByteArray password = fieldText(record, tt::Password, tt::TextWidth);
    const uint32_t port = rec::u32At(bytesOf(record), tt::Port);
    // Dotted IPv4 on 127.0.0.0/8 only (or the loopback name).
    in_addr a{};
    // inet_pton takes only dotted numbers, so the name is replaced by its address first. Any other
    // host name fails the check below without a DNS lookup.
    const QByteArray host = server == "localhost" ? QByteArray("127.0.0.1") : server;
    const bool loopback = inet_pton(AF_INET, host.constData(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
    if (!loopback || !rec::servicePort(port))
        return answer(tt::Unreachable, "server not reachable from this device");

    // libcurl's global set-up must come before the first handle; call_once makes tests that start
    // together wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL *curl = curl_easy_init();
    if (!curl)
        return answer(tt::Broken, "no FTP client");
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(QString::fromLatin1(host));
    url.setPort(int(port));
    url.setPath(QStringLiteral("/"));
    const QByteArray target = url.toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, target.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    // The login goes in through options, not the URL, so characters such as @ or / in it need no
    // escaping.
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // curl_easy_strerror returns static text, so it can still be used after the handle is cleaned
    // up. Results without a case of their own count as Broken.
    switch (rc) {
    case CURLE_OK:
        return answer(tt::Passed, "FTP login succeeded");
    case CURLE_LOGIN_DENIED:
        return answer(tt::LoginRefused, curl_easy_strerror(rc));
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
        return answer(tt::Unreachable, curl_easy_strerror(rc));
    case CURLE_OPERATION_TIMEDOUT:
        return answer(tt::TimedOut, curl_easy_strerror(rc));
    case CURLE_REMOTE_ACCESS_DENIED:
        return answer(tt::NotWritable, curl_easy_strerror(rc));
    default:
        return answer(tt::Broken, curl_easy_strerror(rc));
    }
}

} // namespace orvadex::emu::ddnsftp
