/*
 * Sorts an address text into a host or one of the device ID families by testing its start against
 * an ordered table, where the first rule that fits wins.
 */
#include "deviceaddresskind.h"

namespace DeviceAddress {

namespace {

bool startsWith(const QString &text, const char *prefix, Qt::CaseSensitivity cs)
{
    return text.startsWith(QLatin1String(prefix), cs);
}

} // namespace

Match classify(const QString &address)
{
    // A dot anywhere makes it a host before a prefix is tried, so "OV.1" gives kind 0, rule 0.
    if (address.contains(QLatin1Char('.')))
        return {Host, 0};
    const bool shortId = address.size() < kShortIdLimit;
    struct Rule { const char *prefix; const char *other; Qt::CaseSensitivity cs; bool needsShort; int kind; };
    static const Rule rules[] = {
        {kPrefixA, nullptr, Qt::CaseSensitive, false, IdFamily1},
        {kPrefixB, nullptr, Qt::CaseInsensitive, false, IdFamily3},
        {kPrefixC, nullptr, Qt::CaseInsensitive, true, IdFamily5},
        {kPrefixD, nullptr, Qt::CaseInsensitive, true, IdFamily7},
        {kPrefixE, kPrefixF, Qt::CaseInsensitive, false, IdFamily6},
        {kPrefixG, nullptr, Qt::CaseInsensitive, false, IdFamily9},
        {kPrefixH, nullptr, Qt::CaseSensitive, false, IdFamily8},
        {kPrefixI, nullptr, Qt::CaseSensitive, false, IdFamily1},
    };
    int rule = 1;
    for (const Rule &r : rules) {
        const bool prefix = startsWith(address, r.prefix, r.cs) || (r.other && startsWith(address, r.other, r.cs));
        // A rule for short IDs passes over longer ones: "VDX..." of 19 characters gives kind 5,
        // rule 3, while one of 20 matches no rule and ends as a plain ID, rule 9.
        if (prefix && (!r.needsShort || shortId))
            return {r.kind, rule};
        ++rule;
    }
    return {PlainId, 9};
}

} // namespace DeviceAddress

int deviceAddressKind(const QString &address)
{
    return DeviceAddress::classify(address).kind;
}
