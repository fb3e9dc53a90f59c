/*
 * Keeps one factory per page index and builds pages through it. Pages are registered first;
 * createPage then looks up the factory and refuses those that have no form for the device. Indexes
 * outside the table are ignored or answered with false or null.
 */
#include "remotepagetable.h"

#include "paramdlg.h"

#include <array>

namespace RemoteConfig {

namespace {

std::array<PageFactory, kPageCount> &factories()
{
    // Built on first use, so even a registration during static initialisation finds a constructed
    // table.
    static std::array<PageFactory, kPageCount> table;
    return table;
}

bool inRange(int index) { return index >= 0 && index < kPageCount; }

} // namespace

PageForm pageForm(int kind, int hybridNibble)
{
    // Expects kind 6 already mapped to 0, as menuKind does. Kind 0 with nibble 0 is Classic, with
    // 1 Newer, with 2 None.
    if (kind == 1 || (kind == 0 && hybridNibble == 0))
        return PageForm::Classic;
    if (kind == 3 || kind == 4 || hybridNibble == 1)
        return PageForm::Newer;
    return PageForm::None;
}

void registerPage(int index, PageFactory factory)
{
    if (inRange(index))
        factories()[size_t(index)] = std::move(factory);
}

void unregisterPage(int index)
{
    if (inRange(index))
        factories()[size_t(index)] = nullptr;
}

void unregisterAllPages()
{
    for (PageFactory &f : factories())
        f = nullptr;
}

bool hasPage(int index)
{
    return inRange(index) && bool(factories()[size_t(index)]);
}

ParamDlg *createPage(const PageContext &context)
{
    if (!hasPage(context.index))
        return nullptr;
    if (usesKindRule(context.index) && context.form == PageForm::None)
        return nullptr;
    return factories()[size_t(context.index)](context);
}

bool usesKindRule(int index)
{
    return index == 0 || index == 5 || index == 8;
}

bool gateOf(int index, GateBits *bits)
{
    GateBits g;
    switch (index) {
    case 0: g = {3, -1}; break;
    case 2: g = {6, -1}; break;
    case 5: g = {0, -1}; break;
    case 8: g = {1, -1}; break;
    case 9: g = {2, -1}; break;
    case 15:
    case 58: g = {7, 8}; break;
    case 35: g = {11, -1}; break;
    default: return false;
    }
    // Null is allowed when only the yes or no matters.
    if (bits)
        *bits = g;
    return true;
}

} // namespace RemoteConfig
