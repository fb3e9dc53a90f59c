#pragma once
// The page table of the configuration dialog: one factory per page index, registered by the
// page libraries. An index without a factory is a page not built: the menu never offers it and
// the dialog never binds it.
#include "changetracking.h"

#include <cstdint>
#include <functional>

class ParamDlg;
class QWidget;
class ZKDevice;
struct RemoteDeviceBlock;

namespace RemoteConfig {

// The page form the device takes (kind rule): classic for kind 1 and for kind 0 without IP
// channels, newer for kinds 3 and 4 and for recorders with IP channels; none otherwise.
enum class PageForm { Classic, Newer, None };
PageForm pageForm(int kind, int hybridNibble);

struct PageContext
{
    int index = 0;
    int kind = 0;             // 6 read as 0
    PageForm form = PageForm::None;
    bool displayVariant = false;
    uint8_t modelByte = 0;
    uint32_t typeCode = 0;
    int channelCount = 0;
    int alarmInputs = 0;
    bool pirVariant = false;  // record byte 461 is 1
    RemoteDeviceBlock *block = nullptr;
    ZKDevice *device = nullptr;
    QWidget *shell = nullptr; // the page's parent
};

// Builds the page for the device, or null when the device has no page of that index.
using PageFactory = std::function<ParamDlg *(const PageContext &)>;

void registerPage(int index, PageFactory factory);
void unregisterPage(int index);
void unregisterAllPages();
bool hasPage(int index);
ParamDlg *createPage(const PageContext &context);

// Pages whose class follows the kind rule: nothing is created when the form is none.
bool usesKindRule(int index);

// Capability gate rows: the page needs a connected channel with these ability bits (second -1:
// one bit). False when the index has no gate.
struct GateBits
{
    int first = -1;
    int second = -1;
};
bool gateOf(int index, GateBits *bits);

} // namespace RemoteConfig
