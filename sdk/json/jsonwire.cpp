/*
 * Turns JSON command messages into text and back, and converts the values they carry. parse() is
 * the single way in: it bounds size and nesting and yields objects only, and parseDeviceReply()
 * builds on it to split an answer into code and RESPONSE. The member readers then take values out
 * without failing, so fillSearchRecord() can run on incomplete answers. On the way out, command()
 * wraps a key and its parameters and write() renders them. The functions share no changing state,
 * so they need no order of calls.
 */
#include "jsonwire.h"

#include "protocol/records.h"

#include <cstring>
#include <ctime>
#include <memory>

namespace orvadex::json {

std::string write(const Json::Value &value)
{
    // The fast writer is the one that gives compact text with a line feed at the end; objects
    // keep their members sorted by name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::FastWriter writer;
    return writer.write(value);
#pragma GCC diagnostic pop
}

std::string command(const char *key, const Json::Value &param)
{
    // Starts as an object, so that the text is a valid message even when only KEY is set.
    Json::Value message(Json::objectValue);
    message["KEY"] = key;
    if (!param.isNull())
        message["PARAM"] = param;
    return write(message);
}

bool parse(const char *text, size_t size, Json::Value *out, std::string *error)
{
    if (!text || !out) {
        if (error)
            *error = "no text";
        return false;
    }
    // The length ends at the first NUL, so a buffer with bytes after its terminator still parses.
    // Exactly kMaxMessage bytes pass; one more is refused.
    const size_t n = strnlen(text, size);
    if (n > kMaxMessage) {
        if (error)
            *error = "message too long";
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["stackLimit"] = kMaxDepth;
    // Lets the text go on after the closing brace, as the discovery probe does with its period.
    builder["failIfExtra"] = false;
    builder["rejectDupKeys"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errs;
    bool ok = false;
    try {
        ok = reader->parse(text, text + n, &value, &errs);
    } catch (const std::exception &e) {
        // Too deep nesting is reported by an exception.
        errs = e.what();
        ok = false;
    }
    // Valid JSON such as 5 or [1] ends here too. out is written only on success, so a caller's
    // value survives a failed parse.
    if (!ok || !value.isObject()) {
        if (error)
            *error = ok ? "not a JSON object" : errs;
        return false;
    }
    *out = std::move(value);
    return true;
}

uint32_t uintOf(const Json::Value &object, const char *name)
{
    if (!object.isObject())
        return 0;
    const Json::Value &v = object[name];
    // An unsigned value comes first; a negative one falls through to the signed test and wraps, so
    // -1 reads as 4294967295.
    if (v.isUInt())
        return v.asUInt();
    if (v.isInt())
        return uint32_t(v.asInt());
    return 0;
}

int32_t intOf(const Json::Value &object, const char *name)
{
    if (!object.isObject())
        return 0;
    const Json::Value &v = object[name];
    if (v.isInt())
        return v.asInt();
    // The reverse of uintOf(): 4294967295 does not fit a signed value and reads as -1.
    if (v.isUInt())
        return int32_t(v.asUInt());
    return 0;
}

uint64_t uint64Of(const Json::Value &object, const char *name)
{
    if (!object.isObject())
        return 0;
    const Json::Value &v = object[name];
    if (v.isUInt64())
        return v.asUInt64();
    return 0;
}

std::string stringOf(const Json::Value &object, const char *name)
{
    if (!object.isObject())
        return {};
    const Json::Value &v = object[name];
    return v.isString() ? v.asString() : std::string();
}

bool parseDeviceReply(const char *text, size_t size, int *result, Json::Value *response)
{
    Json::Value v;
    if (!parse(text, size, &v))
        return false;
    // A missing RESULT reads as null and fails the test, so no output is written for such text.
    const Json::Value &r = v["RESULT"];
    if (!r.isInt())
        return false;
    if (result)
        *result = r.asInt();
    if (response) {
        // A missing RESPONSE becomes an empty object, so callers can look members up without a
        // test of their own.
        const Json::Value &resp = v["RESPONSE"];
        *response = resp.isObject() ? resp : Json::Value(Json::objectValue);
    }
    return true;
}

const std::string &discoveryProbe()
{
    // Spelled out, since write() would end the text with a line feed instead of the period.
    static const std::string probe =
        "{\"DEVICETYPE\":0,\"DUUID\":\"1\",\"MAGIC\":\"RM_475A4AA5\",\"MODULE\":\"DISCOVERY\","
        "\"OPERATION\":{\"NAME\":\"PROBE\",\"TYPE\":\"REQUEST\"},\"PARAMETER\":{\"VERSION\":\"001\"},"
        "\"SUUID\":\"1\"}.";
    return probe;
}

void fillSearchRecord(const Json::Value &reply, uint8_t record[448])
{
    namespace sr = orvadex::rec::search;
    // The zeros end every text shorter than its field and stand for whatever the answer lacks.
    std::memset(record, 0, 448);
    // Without an object the null value is passed on, and the member readers turn it into 0 or
    // empty text.
    const Json::Value &resp = reply.isObject() ? reply["RESPONSE"] : Json::Value::nullSingleton();
    const Json::Value &eth = resp.isObject() ? resp["ETHERNET"] : Json::Value::nullSingleton();
    // Texts fill their field without a terminator when they are as long as the field.
    auto text = [&](int off, int width, const std::string &s) {
        std::memcpy(record + off, s.data(), std::min(s.size(), size_t(width)));
    };
    text(sr::Address, sr::AddressWidth, stringOf(eth, "ADDRESS"));
    text(sr::Netmask, sr::NetmaskWidth, stringOf(eth, "NETMASK"));
    text(sr::Gateway, sr::GatewayWidth, stringOf(eth, "GATEWAY"));
    orvadex::rec::setU32At(record, sr::MediaPort, uint32_t(intOf(resp, "MEDIAPORT")));
    orvadex::rec::setU32At(record, sr::WebPort, uint32_t(intOf(resp, "WEBPORT")));
    // The device's own name and firmware version, as the first family's search shows them.
    text(sr::Name, sr::NameWidth, stringOf(resp, "DEVICENAME"));
    text(sr::Version, sr::VersionWidth, stringOf(resp, "SOFTWAREVERSION"));
    text(sr::DeviceType, sr::DeviceTypeWidth, "RM-DVR");
    text(sr::Mac, sr::MacWidth, stringOf(eth, "MAC"));
    orvadex::rec::setU32At(record, sr::ChannelCount, uint32_t(intOf(resp, "VIDEOCHANEL")));
}

std::string timeText(int64_t secondsUtc)
{
    const std::time_t t = std::time_t(secondsUtc);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return {};
    char buf[32];
    // tm counts years from 1900 and months from 0; second 0 gives "19700101000000".
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
    return buf;
}

bool parseTimeText(const std::string &text, int64_t *secondsUtc)
{
    if (text.size() != 14)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    // Only digits are left at this point, so stoi cannot throw.
    auto num = [&](int pos, int len) { return std::stoi(text.substr(size_t(pos), size_t(len))); };
    std::tm tm{};
    tm.tm_year = num(0, 4) - 1900;
    tm.tm_mon = num(4, 2) - 1;
    tm.tm_mday = num(6, 2);
    tm.tm_hour = num(8, 2);
    tm.tm_min = num(10, 2);
    tm.tm_sec = num(12, 2);
    // Month "00" became -1 above and is refused here, as is a leap second written as 60.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59
        || tm.tm_sec > 59)
        return false;
    // timegm reads the fields as UTC; mktime would apply the machine's time zone.
    const std::time_t t = timegm(&tm);
    if (secondsUtc)
        *secondsUtc = int64_t(t);
    return true;
}

} // namespace orvadex::json
