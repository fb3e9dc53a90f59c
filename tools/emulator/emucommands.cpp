/*
 * Keeps, per command number, the reply a test wants a device to give. A test may set or clear it
 * while sessions look it up, so a mutex guards the map and find() hands out a copy.
 */
#include "emucommands.h"

namespace orvadex::emu {

void CommandScript::set(int command, const ScriptedReply &reply)
{
    std::lock_guard lock(m_mutex);
    m_replies[command] = reply;
}

void CommandScript::clear(int command)
{
    std::lock_guard lock(m_mutex);
    m_replies.erase(command);
}

std::optional<ScriptedReply> CommandScript::find(int command) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_replies.find(command);
    if (it == m_replies.end())
        return std::nullopt;
    return it->second;
}

QByteArray CommandScript::body(const ScriptedReply &reply)
{
    QByteArray out(4, '\0');
    const uint32_t code = uint32_t(reply.code);
    // Low byte first: code 258 becomes 02 01 00 00 and -1 becomes FF FF FF FF.
    for (int i = 0; i < 4; ++i)
        out[i] = char((code >> (8 * i)) & 0xFF);
    return out + reply.text;
}

} // namespace orvadex::emu
