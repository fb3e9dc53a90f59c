#pragma once
// JSON command messages of the second device family: how they are written and read, shared by
// the JSON-command SDK, the device emulator and the console's adapter (see JSONPROTOCOL.md in
// sdk/protocol).
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvadex::json {

// Anything longer is not a message of this family; readers drop it unparsed.
constexpr size_t kMaxMessage = 1024 * 1024;
// Discovery answers are single datagrams well below this.
constexpr size_t kMaxDatagram = 4096;
// Deeper nesting than this is refused (no message of the family nests beyond four levels).
constexpr int kMaxDepth = 16;

// Compact text with members in ascending byte order of their names and one line feed at the end.
std::string write(const Json::Value &value);

// A command message {"KEY": key[, "PARAM": param]}; PARAM is left out when it is null.
std::string command(const char *key, const Json::Value &param = Json::Value());

// Parses text up to its first NUL (at most size bytes). Only an object counts; text after the
// object's closing brace is allowed (the discovery probe ends with a period). False with a
// short reason on anything else, on oversized text or on too deep nesting.
bool parse(const char *text, size_t size, Json::Value *out, std::string *error = nullptr);
inline bool parse(const std::string &text, Json::Value *out, std::string *error = nullptr)
{
    return parse(text.data(), text.size(), out, error);
}

// Member readers: a missing member or one of another kind reads as 0 or empty.
uint32_t uintOf(const Json::Value &object, const char *name);
int32_t intOf(const Json::Value &object, const char *name);
std::string stringOf(const Json::Value &object, const char *name);
uint64_t uint64Of(const Json::Value &object, const char *name);

// A device's answer on the wire: {"RESULT": n, "RESPONSE": {...}}. False when the text is not
// such an object; result is the device's code (0 ok).
bool parseDeviceReply(const char *text, size_t size, int *result, Json::Value *response);

// The 160-byte discovery probe, exactly as devices expect it.
const std::string &discoveryProbe();

// Fills a 448-byte LAN-search record from a discovery answer (members RESPONSE.ETHERNET.ADDRESS,
// NETMASK, GATEWAY, MAC, RESPONSE.MEDIAPORT, WEBPORT, VIDEOCHANEL, DEVICENAME, SOFTWAREVERSION);
// device type "RM-DVR".
void fillSearchRecord(const Json::Value &reply, uint8_t record[448]);

// Time texts "yyyyMMddHHmmss" (UTC on the wire) to and from seconds since 1970; false/-1 when
// the text is not such a time.
std::string timeText(int64_t secondsUtc);
bool parseTimeText(const std::string &text, int64_t *secondsUtc);

} // namespace orvadex::json
