// Fuzz target: everything of the JSON-command family that is read from a device or the SDK:
// device answers, callback and device messages, and discovery answers turned into records.
#include "json/jsonwire.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace orvadex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    int result = 0;
    Json::Value response;
    if (json::parseDeviceReply(text, size, &result, &response)) {
        // What the adapter reads out of answers and messages.
        json::uintOf(response, "COUNT");
        json::intOf(response, "STATE");
        for (const char *name : {"CALENDER", "STARTTIME", "ENDTIME", "TYPE", "FILENAME", "BRIGHT", "CHORMA"}) {
            const Json::Value &a = response[name];
            if (a.isArray())
                for (Json::ArrayIndex i = 0; i < a.size() && i < 64; ++i) {
                    int64_t t = 0;
                    if (a[i].isString())
                        json::parseTimeText(a[i].asString(), &t);
                }
        }
        json::stringOf(response, "TIME");
    }
    Json::Value message;
    std::string error; // asked for, so that the paths which word the reason run too
    if (json::parse(text, size, &message, &error)) {
        json::stringOf(message, "KEY");
        const Json::Value &p = message["PARAM"];
        json::uintOf(p, "CHANNEL");
        json::uintOf(p, "CHANNELMASK");
        json::uint64Of(p, "CURRENTTIME");
        int64_t t = 0;
        json::parseTimeText(json::stringOf(p, "TIME"), &t);
        if (size <= json::kMaxDatagram) {
            uint8_t record[448];
            json::fillSearchRecord(message, record);
        }
        json::write(message);
    }
    return 0;
}
