#pragma once
// Scripted answers of an emulated device's remote commands: per command number, the result
// code and text the device replies with, so that every reply a console shows can be reached.
#include <QByteArray>

#include <map>
#include <mutex>
#include <optional>

namespace orvadex::emu {

struct ScriptedReply
{
    int32_t code = 0;
    QByteArray text;
    int delayMs = 0; // the device takes this long before it answers
};

class CommandScript
{
public:
    void set(int command, const ScriptedReply &reply);
    void clear(int command);
    std::optional<ScriptedReply> find(int command) const;
    // The reply payload: the code as a little-endian 32-bit word, then the text.
    static QByteArray body(const ScriptedReply &reply);

private:
    mutable std::mutex m_mutex;
    std::map<int, ScriptedReply> m_replies;
};

} // namespace orvadex::emu
